#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "front_end/console.h"
#include "front_end/front_end.h"
#include "front_end/messages.h"
#include "system/platform.h"
#include "system/signal_cleanup.h"
#include "system/sys_io.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace {

constexpr int STANDARD_INPUT = 0;
constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

// A standard descriptor the process was started without would be taken by
// the first file it opens, and the dialogue written into a section file:
// the null device takes its place. Returns whether standard output was
// missing.
bool occupy_missing_standard_descriptors()
{
    bool output_missing = false;
    for (int fd = STANDARD_INPUT; fd <= STANDARD_ERROR; ++fd) {
        if (daqsplit::is_open(fd)) continue;
        if (fd == STANDARD_OUTPUT) output_missing = true;
        // The lowest free descriptor is fd itself: every lower one is open
        // by now.
        open(daqsplit::NULL_DEVICE, O_RDWR);
    }
    return output_missing;
}

// Everything from the console streams on.
int run(int argc, char** argv, bool output_missing)
{
    using namespace daqsplit;
    text_output out(STANDARD_OUTPUT, is_terminal(STANDARD_OUTPUT));
    if (output_missing) out.mark_failed(EBADF);
    text_input in(STANDARD_INPUT, &out);
    console io{in, out, STANDARD_ERROR};
    io.own_window = console_is_own() && is_terminal(STANDARD_INPUT);
    std::vector<std::string> arguments = program_arguments(argc, argv);
    std::vector<const char*> words;
    for (const std::string& argument : arguments) words.push_back(argument.c_str());
    return run_front_end(static_cast<int>(words.size()), words.data(), io);
}

// Straight to the descriptor: the console streams are gone by now.
void report_escaped(const char* what)
{
    std::string line = daqsplit::error_line(what) + std::string(daqsplit::ERROR_LINE_END);
    daqsplit::write_all(STANDARD_ERROR, line.data(), line.size());
}

// Where even an exception cannot be had (a memory limit so tight that the
// runtime has no room for one), the runtime ends the program here: as for
// any shortage of memory, with nothing left and nothing allocated.
[[noreturn]] void end_out_of_memory()
{
    daqsplit::remove_removable_files();
    const std::string_view words[] = {"daqsplit: ", daqsplit::OUT_OF_MEMORY, daqsplit::ERROR_LINE_END};
    for (std::string_view word : words) daqsplit::write_all(STANDARD_ERROR, word.data(), word.size());
    std::_Exit(daqsplit::EXIT_PROBLEM);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace daqsplit;
    std::set_terminate(end_out_of_memory);
    use_extended_precision();
    bool output_missing = occupy_missing_standard_descriptors();
    use_binary_console();
    remove_temporaries_on_signals();
    // Whatever was staged is removed on the way out of run().
    try {
        return run(argc, argv, output_missing);
    } catch (const std::bad_alloc&) {
        report_escaped(OUT_OF_MEMORY);
    } catch (const std::exception& e) {
        report_escaped(e.what());
    }
    return EXIT_PROBLEM;
}
