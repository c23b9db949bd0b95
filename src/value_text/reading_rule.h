// The arithmetic of reading: a number's digits, read as a whole number A,
// scaled by 10^n in extended precision and rounded to double at fixed steps.
#pragma once

#include <cstdint>

namespace daqsplit {

// A × 10^n as reading gives it, negated after a '-'; A is the digits as
// gathered, a double's value.
double scaled_value(bool negative, long double a, std::int64_t n);

// The same for digits below 2^53, which an extended value holds exactly.
inline double scaled_value(bool negative, std::uint64_t a, std::int64_t n)
{
    return scaled_value(negative, static_cast<long double>(static_cast<std::int64_t>(a)), n);
}

}  // namespace daqsplit
