#include "value_text/reading_rule.h"

#include <cfloat>
#include <limits>

#include "value_text/powers_of_ten.h"

namespace daqsplit {
namespace {

// The nearest extended value to 10^-154.
constexpr long double TINY_SCALE = 1e-154L;

// The digits A scaled by 10^n, unsigned: an extended value whose rounding
// to double is the result.
long double scale(long double a, std::int64_t n)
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

}  // namespace

// Rounding to nearest is symmetric, so the sign may come first.
double scaled_value(bool negative, long double a, std::int64_t n)
{
    long double magnitude = scale(a, n);
    return static_cast<double>(negative ? -magnitude : magnitude);
}

}  // namespace daqsplit
