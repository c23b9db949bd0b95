// Every message the tool writes to standard error is worded here, from the
// problems that the conversion and the system layer hand up as data.
#pragma once

#include <string>
#include <string_view>

#include "conversion/problem.h"

namespace daqsplit {

struct console;

// Where the arguments are not what the tool takes. One line, on standard
// error.
inline constexpr const char* USAGE_LINE =
    "usage: daqsplit [BASE | -h | --version]; to convert several files, run daqsplit without arguments and enter "
    "one base name at each prompt";

// The dialogue's output, where a message names it.
inline constexpr const char* STANDARD_OUTPUT_NAME = "standard output";

inline constexpr const char* EMPTY_BASE_NAME = "the base name is empty";

// Before a console window of the program's own closes.
inline constexpr const char* CLOSE_WINDOW_PROMPT = "Press Enter to close this window.";

// What the measurement text should have held where the copy of the section
// opened by `marker` stopped: "expected a number in the ANODE section", and
// so on, with the notes that say what to mend.
std::string describe_stop(const section_outcome& stop, const char* marker);

// The words for a shortage of memory, wherever it strikes.
inline constexpr const char* OUT_OF_MEMORY = "out of memory";

// "FILE: REASON", "FILE:LINE: what was expected", and so on.
std::string describe(const problem& p);

// "FILE: REASON" for an errno.
std::string system_message(std::string_view file, int error);

// What standard error says while a conversion waits for another's turn.
std::string waiting_message(std::string_view measurement);

// "daqsplit: MESSAGE", the shape of every line on standard error but the
// usage line.
std::string error_line(std::string_view message);

// Writes error_line(MESSAGE).
void report(console& io, std::string_view message);

void report_system_error(console& io, std::string_view file, int error);

}  // namespace daqsplit
