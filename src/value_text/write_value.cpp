#include <cmath>
#include <cstdint>
#include <cstring>

#include "text_stream/machine_words.h"
#include "text_stream/text_output.h"
#include "value_text/powers_of_ten.h"
#include "value_text/printed_digits.h"
#include "value_text/printing_rule.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

// The scaled value lies in [10^(PRINTED_DIGITS - 1), SCALED_HIGH).
constexpr std::uint32_t SCALED_HIGH = POWERS_OF_TEN_INT[PRINTED_DIGITS];

// floor(log10 x) or one less, for x > 0.
int decimal_exponent_estimate(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int biased = static_cast<int>(bits >> 52);
    // floor(log2 x); a subnormal has its leading bit in the fraction.
    int binary = biased != 0 ? biased - 1023 : -1074 + 63 - leading_zeros(bits);
    // 78913 / 2^18 is log10(2) closely enough for every double exponent.
    return (binary * 78913) >> 18;
}

// The scaled value rounded to an integer in [10^5, 10^6], with the power of
// ten of its first digit; `exponent` comes in as an estimate.
//
// The estimate is never above the true exponent, so the scaled value is at
// least 10^5 up to the rounding of an inexact power, and rounds to at least
// 100000. When it is one below, the integer reaches 10^6 and the value is
// scaled again. Testing the rounded integer instead of the scaled value
// itself only differs for values in [999999.5, 10^6), and those give
// 100000 at the next exponent either way.
std::uint32_t scale_and_round(double x, int& exponent)
{
    std::uint32_t m = scaled_integer(x, exponent);
    if (m >= SCALED_HIGH) m = scaled_integer(x, ++exponent);
    return m;
}

}  // namespace

size_t format_value(double value, char* text)
{
    if (std::isinf(value) || std::isnan(value)) {
        std::memcpy(text, std::signbit(value) ? "-" : "+", 1);
        std::memcpy(text + 1, std::isinf(value) ? "INF" : "NAN", 3);
        return 4;
    }
    if (value == 0) {
        *text = '0';
        return 1;
    }
    // The six significant digits, rounded on the scaled extended value.
    double x = std::fabs(value);
    int exponent = decimal_exponent_estimate(x);
    std::uint32_t m = scale_and_round(x, exponent);
    return static_cast<size_t>(put_six_digits(text, value < 0, m, exponent) - text);
}

void write_value(text_output& out, double value)
{
    char* text = out.reserve(VALUE_TEXT_ROOM);
    out.advance(text + format_value(value, text));
}

}  // namespace daqsplit
