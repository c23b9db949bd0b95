// The program's entry behind main(): argument dispatch, the conversion loop
// and the exit status.
#pragma once

#include <string_view>

namespace daqsplit {

struct console;

enum exit_status : int {
    EXIT_DONE = 0,        // the version, as version queries end everywhere
    EXIT_STOPPED = 1,     // every end at the user's wish or after the help text
    EXIT_PROBLEM = 2,     // a usage error, a failed conversion or failed output
};

int run_front_end(int argc, const char* const* argv, console& io);

// One conversion of BASE.prb into its three section files, and the success
// message. Reports every problem; the section files change only on success.
// `typed`: the base name was typed at the prompt. Whether it succeeded.
bool convert_measurement(std::string_view base, console& io, bool typed = false);

}  // namespace daqsplit
