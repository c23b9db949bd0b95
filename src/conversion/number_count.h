// A section that ended with a number short, read again to tell where: the
// count of numbers on each of its lines.
#pragma once

#include "conversion/section_outcome.h"

namespace daqsplit {

class text_input;

// Whether `stop` is a section that ended where a pair's second number was
// due: an odd count of numbers.
bool ends_a_number_short(const section_outcome& stop);

// Reads `again`, the same input from its start, up to where `stop` says the
// section ended, and notes in `stop` the one line whose count of numbers
// differs from that of every other line, if one does. Used only once a
// conversion has failed, so the second reading costs nothing otherwise.
void count_numbers_by_line(text_input& again, section_outcome& stop);

}  // namespace daqsplit
