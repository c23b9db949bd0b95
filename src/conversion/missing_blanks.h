// An input refused for a blank missing beside a marker, read again as if
// each blank found so far stood there, until no more is missing: every
// place of the input that needs one, so that one message names them all.
#pragma once

#include <cstddef>
#include <functional>

#include "conversion/section_outcome.h"

namespace daqsplit {

class text_input;

// Whether `stop` refuses the input for a blank missing beside a marker.
bool misses_a_blank(const section_outcome& stop);

// Calls its argument with a new stream of the whole input, once for each
// reading; where the input cannot be read again, it does not call it.
using reading_again = std::function<void(const std::function<void(text_input&)>&)>;

// Reads the input again, with the blanks that `stop`, the outcome of
// section `section`, and then each reading ask for put in, up to a reading
// that asks for none, and notes in `stop.blanks` every place found where
// they are more than `stop` names. Only for a conversion that has failed,
// so the readings cost nothing otherwise.
void find_every_missing_blank(const reading_again& read, size_t section, section_outcome& stop);

}  // namespace daqsplit
