#include "front_end/front_end.h"

#include <string>

#include "conversion/measurement_conversion.h"
#include "front_end/console.h"
#include "front_end/dialogue.h"
#include "front_end/messages.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// The dialogue's output must reach the user; if it could not, say so.
int finish(console& io, exit_status normal = EXIT_STOPPED)
{
    if (!io.out.flush()) report_system_error(io, STANDARD_OUTPUT_NAME, io.out.error());
    return io.reported ? EXIT_PROBLEM : normal;
}

int usage_error(console& io, std::string_view problem)
{
    if (!problem.empty()) report(io, problem);
    write_error_line(io, USAGE_LINE);
    // A console window that the program has to itself, as when files are
    // dragged onto it, closes with it: the line would go unread.
    if (io.own_window) wait_for_enter(io);
    return finish(io);
}

}  // namespace

bool convert_measurement(std::string_view base, console& io, bool typed)
{
    conversion_settings settings = default_conversion_settings();
    settings.waiting_for_turn = [&io](const std::string& measurement) {
        write_notice_line(io, error_line(waiting_message(measurement)));
    };
    conversion_result result = convert_measurement_file(base, settings);
    for (const problem& p : result.notices) write_notice_line(io, error_line(describe(p)));
    for (problem& p : result.problems) {
        p.typed = typed;
        report(io, describe(p));
    }
    if (result.succeeded) io.out.write("\nConversion successful!\n\n");
    return result.succeeded;
}

int run_front_end(int argc, const char* const* argv, console& io)
{
    if (argc > 2) return usage_error(io, "");
    std::string typed;
    std::string_view base;
    for (;;) {
        bool typed_here = argc != 2;
        if (argc == 2) {
            argc = 1;  // every later cycle prompts
            std::string_view argument = argv[1];
            if (is_request(argv[1], "-h") || argument == "--help") {
                print_help(io.out);
                return finish(io);
            }
            if (argument == "--version") {
                io.out.write("daqsplit " DAQSPLIT_VERSION "\n");
                return finish(io, EXIT_DONE);
            }
            base = argv[1];
            if (base.empty()) return usage_error(io, EMPTY_BASE_NAME);
        } else {
            if (!ask_base_name(io, typed)) return finish(io);
            base = typed;
        }
        // In a window of its own, what else was typed on the line of a name
        // that failed is no answer to the question: the message would
        // close with the window, unread.
        if (!convert_measurement(base, io, typed_here) && io.own_window && typed_here) drop_rest_of_line(io);
        if (!ask_convert_another(io)) return finish(io);
    }
}

}  // namespace daqsplit
