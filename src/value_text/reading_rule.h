// The arithmetic of reading: a number's digits, read as a whole number A,
// scaled by 10^n in extended precision and rounded to double at fixed steps.
// Inline, for the fast paths that settle ties by it.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

#include "value_text/powers_of_ten.h"

namespace daqsplit {
namespace reading {

// The nearest extended value to 10^-154.
constexpr long double TINY_SCALE = 1e-154L;

// The digits A scaled by 10^n, unsigned: an extended value whose rounding
// to double is the result.
inline long double scale(long double a, std::int64_t n)
{
    constexpr long double INF = std::numeric_limits<long double>::infinity();
    // Very small scales go in two steps, the first rounded to double.
    if (n <= -307) {
        a = static_cast<double>(a * TINY_SCALE);
        n += 154;
        if (n < -307) return 0;
    }
    if (n > READ_POWER_MAX) return a != 0 ? INF : 0;
    if (n == 0) return a;
    if (n < 0) return a / read_power_of_ten(static_cast<int>(-n));
    long double product = a * read_power_of_ten(static_cast<int>(n));
    return product > DBL_MAX ? INF : product;
}

}  // namespace reading

// A × 10^n as reading gives it, negated after a '-'; A is the digits as
// gathered, a double's value. Rounding to nearest is symmetric, so the
// sign may come first.
inline double scaled_value(bool negative, long double a, std::int64_t n)
{
    long double magnitude = reading::scale(a, n);
    return static_cast<double>(negative ? -magnitude : magnitude);
}

// The same for digits below 2^53, which an extended value holds exactly.
inline double scaled_value(bool negative, std::uint64_t a, std::int64_t n)
{
    return scaled_value(negative, static_cast<long double>(static_cast<std::int64_t>(a)), n);
}

}  // namespace daqsplit
