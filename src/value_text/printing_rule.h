// The arithmetic of printing: a value scaled by a power of ten in extended
// precision and rounded to an integer, ties to even. Inline, for the fast
// paths that settle ties by it.
#pragma once

#include <cstdint>

#include "value_text/powers_of_ten.h"
#include "value_text/printed_digits.h"

namespace daqsplit {

// The printed digits are rounded by the x87 unit, which every supported
// target has (x86-64 and 32-bit x86, on Linux and Windows).
#if !defined(__GNUC__) || !(defined(__x86_64__) || defined(__i386__))
#error "the printed digits are rounded by the x87 unit's store"
#endif

// Rounds 0 <= v < 2^32 to an integer, ties to even: the x87 store rounds by
// the control word, to nearest and ties to even; a C++ conversion would
// truncate and switch the rounding mode twice.
inline std::uint32_t round_to_integer(long double v)
{
    long long rounded;
    __asm__("fistpll %0" : "=m"(rounded) : "t"(v) : "st");
    return static_cast<std::uint32_t>(rounded);
}

// x > 0 scaled so that its first digit, which stands for 10^exponent, stands
// for 10^(PRINTED_DIGITS - 1), in extended precision, by multiplication for
// a scale of 10^0 and up, by division otherwise; rounded to an integer.
inline std::uint32_t scaled_integer(double x, int exponent)
{
    int k = PRINTED_DIGITS - 1 - exponent;
    long double power = print_power_of_ten(k < 0 ? -k : k);
    return round_to_integer(k < 0 ? x / power : x * power);
}

}  // namespace daqsplit
