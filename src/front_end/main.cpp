#include <unistd.h>

#include "front_end/console.h"
#include "front_end/front_end.h"
#include "text_stream/staged_file.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

int main(int argc, char** argv)
{
    using namespace daqsplit;
    text_output out(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
    text_input in(STDIN_FILENO, &out);
    console io{in, out, STDERR_FILENO};
    remove_temporaries_on_signals();
    return run_front_end(argc, argv, io);
}
