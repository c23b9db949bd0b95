// A fault that a file writes on every line, as an export or a habit does
// (a decimal comma, a ';' between numbers, a minus sign from a document),
// read again to tell how far it goes, so that one run names it all.
#pragma once

#include "conversion/section_outcome.h"

namespace daqsplit {

class text_input;

// Whether `stop` names a fault that later lines may hold too.
bool may_stand_on_later_lines(const section_outcome& stop);

// Reads `again`, the same input from its start, from the line after the
// one `stop` names to the end of its section, and notes in `stop` how many
// of those lines hold the same fault, and the last of them, and whether
// more than separators followed the fault on its line. Used only once a
// conversion has failed.
void find_lines_alike(text_input& again, section_outcome& stop);

}  // namespace daqsplit
