#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "front_end/console.h"
#include "front_end/front_end.h"
#include "text_stream/staged_file.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace {

// A standard descriptor the process was started without would be taken by
// the first file it opens, and the dialogue written into a section file:
// /dev/null takes its place. Returns whether standard output was missing.
bool occupy_missing_standard_descriptors()
{
    bool output_missing = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) output_missing = true;
        int null = open("/dev/null", O_RDWR);
        if (null != fd && null >= 0) close(null);  // a lower one was missing too and took it
    }
    return output_missing;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace daqsplit;
    bool output_missing = occupy_missing_standard_descriptors();
    text_output out(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
    if (output_missing) out.mark_failed(EBADF);
    text_input in(STDIN_FILENO, &out);
    console io{in, out, STDERR_FILENO};
    remove_temporaries_on_signals();
    return run_front_end(argc, argv, io);
}
