// Printing from six significant digits already known.
#pragma once

#include <cstdint>

namespace daqsplit {

// The printed text of a nonzero value, of the sign `negative`, whose six
// significant digits are m (100000 to 999999) and whose first digit stands
// for 10^exponent. `out` has room for VALUE_TEXT_ROOM; returns the text's end.
char* put_six_digits(char* out, bool negative, std::uint32_t m, int exponent);

}  // namespace daqsplit
