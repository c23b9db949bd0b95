#include <cfloat>
#include <cstdint>
#include <limits>

#include "text_stream/text_input.h"
#include "value_text/powers_of_ten.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

bool is_white_space(int c) { return c == ' ' || (c >= 9 && c <= 13); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// While the gathered digits stay below 2^53, every extended step
// A * 10 + digit is exact, so integer arithmetic gives the same double.
constexpr std::uint64_t EXACT_GATHER_LIMIT = ((std::uint64_t{1} << 53) - 9) / 10;

// Exponent digits beyond this change no result: every scale past
// +-(308 + 154) already saturates, whatever the fraction digits.
constexpr std::int64_t EXPONENT_BOUND = std::int64_t{1} << 50;

struct digit_string {
    std::uint64_t exact = 0;  // the digits while they stay exact
    double wide = 0;          // the digits once they do not
    bool is_wide = false;
    bool seen = false;
    std::int64_t fraction_digits = 0;

    void gather(int c)
    {
        seen = true;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (!is_wide) {
            if (exact <= EXACT_GATHER_LIMIT) {
                exact = exact * 10 + digit;
                return;
            }
            wide = static_cast<double>(exact);
            is_wide = true;
        }
        // Formed in extended precision, stored as a double after each digit.
        wide = static_cast<double>(static_cast<long double>(wide) * 10 + digit);
    }

    double value() const { return is_wide ? wide : static_cast<double>(exact); }
};

void gather_digits(text_input& in, digit_string& digits, bool fraction)
{
    for (int c = in.peek(); is_digit(c); c = in.peek()) {
        in.take();
        digits.gather(c);
        if (fraction) ++digits.fraction_digits;
    }
}

// Reads the exponent after its letter; false when no exponent digit stands.
bool read_exponent(text_input& in, std::int64_t& exponent)
{
    int c = in.peek();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.take();
        c = in.peek();
    }
    if (!is_digit(c)) return false;
    std::int64_t magnitude = 0;
    for (; is_digit(c); c = in.peek()) {
        in.take();
        if (magnitude < EXPONENT_BOUND) magnitude = magnitude * 10 + (c - '0');
    }
    exponent = negative ? -magnitude : magnitude;
    return true;
}

// The nearest extended value to 10^-154.
constexpr long double TINY_SCALE = 1e-154L;

double scale(double a, std::int64_t n)
{
    if (n <= -307) {
        a = static_cast<double>(a * TINY_SCALE);
        n += 154;
        if (n < -307) return 0;
    }
    if (n > READ_POWER_MAX) return a != 0 ? std::numeric_limits<double>::infinity() : 0;
    if (n == 0) return a;
    if (n < 0) return static_cast<double>(a / static_cast<long double>(read_power_of_ten(static_cast<int>(-n))));
    long double product = a * static_cast<long double>(read_power_of_ten(static_cast<int>(n)));
    if (product > DBL_MAX) return std::numeric_limits<double>::infinity();
    return static_cast<double>(product);
}

}  // namespace

void read_value(text_input& in, double& value)
{
    if (!in.good()) {
        in.mark_failed();
        return;
    }
    int c = in.peek();
    while (is_white_space(c)) {
        in.take();
        c = in.peek();
    }
    if (c == text_input::END) {
        in.mark_ended();
        in.mark_failed();
        return;
    }
    value = 0;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.take();
    }
    digit_string digits;
    gather_digits(in, digits, false);
    if (in.peek() == '.') {
        in.take();
        gather_digits(in, digits, true);
    }
    std::int64_t exponent = 0;
    bool ok = digits.seen;
    if (ok && (in.peek() == 'e' || in.peek() == 'E')) {
        in.take();
        ok = read_exponent(in, exponent);
    }
    if (!ok) {
        if (in.peek() == text_input::END) in.mark_ended();
        in.mark_failed();
        return;
    }
    double result = scale(digits.value(), exponent - digits.fraction_digits);
    value = negative ? -result : result;
}

}  // namespace daqsplit
