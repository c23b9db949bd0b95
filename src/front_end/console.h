// The console as the dialogue sees it, and the one way to standard error.
#pragma once

#include <string_view>

namespace daqsplit {

class text_input;
class text_output;

struct console {
    text_input& in;
    text_output& out;
    int error_fd;           // messages go here, never into the dialogue
    bool reported = false;  // a problem was reported: the run ends with status 2
    // The console window is the program's own, as when files are dragged
    // onto it, and typed input comes from it: the window closes when the
    // program ends.
    bool own_window = false;
};

// Writes LINE and a line end to the error descriptor, after everything
// pending on the dialogue's output, so the two stay in order; the run then
// ends with the status of a failure.
void write_error_line(console& io, std::string_view line);

// The same for a line that tells what the program is doing: it changes no
// status.
void write_notice_line(console& io, std::string_view line);

}  // namespace daqsplit
