#include <cmath>
#include <cstdint>
#include <cstring>

#include "text_stream/text_output.h"
#include "value_text/powers_of_ten.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

constexpr int DIGITS = 6;
constexpr long double SCALED_LOW = 1e5L;
constexpr long double SCALED_HIGH = 1e6L;

// x * 10^(5 - exponent) in extended precision: by multiplication for a
// scale of 10^0 and up, by division otherwise.
long double scaled(double x, int exponent)
{
    int k = 5 - exponent;
    if (k >= 0) return x * print_power_of_ten(k);
    return x / print_power_of_ten(-k);
}

// Rounds to an integer, ties to even: at 2^63 the extended format has no
// fraction bits left, so the addition itself does the rounding.
std::uint32_t round_to_integer(long double v)
{
    constexpr long double SHIFT = 0x1p63L;
    return static_cast<std::uint32_t>((v + SHIFT) - SHIFT);
}

// floor(log10 x) or one less, for x > 0.
int decimal_exponent_estimate(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int biased = static_cast<int>(bits >> 52);
    // floor(log2 x); a subnormal has its leading bit in the fraction.
    int binary = biased != 0 ? biased - 1023 : -1074 + 63 - __builtin_clzll(bits);
    // 78913 / 2^18 is log10(2) closely enough for every double exponent.
    return (binary * 78913) >> 18;
}

struct significant_digits {
    char digit[DIGITS];
    int count;     // without trailing zeros; at least 1
    int exponent;  // power of ten of the first digit
};

// The six significant digits of x > 0, rounded on the scaled extended value.
significant_digits six_digits(double x)
{
    int exponent = decimal_exponent_estimate(x);
    long double s = scaled(x, exponent);
    if (s >= SCALED_HIGH) {
        s = scaled(x, ++exponent);
    } else if (s < SCALED_LOW) {
        s = scaled(x, --exponent);
    }
    std::uint32_t m = round_to_integer(s);
    if (m >= 1000000) {
        m = 100000;
        ++exponent;
    }
    significant_digits d;
    for (int i = DIGITS - 1; i >= 0; --i) {
        d.digit[i] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    d.count = DIGITS;
    while (d.digit[d.count - 1] == '0') --d.count;
    d.exponent = exponent;
    return d;
}

// Fixed notation for exponents in [-4, 6), e.g. 0.0001 instead of 1e-04.
bool use_fixed(int exponent) { return exponent >= -4 && exponent < DIGITS; }

char* put_digits(char* out, const char* digits, int n)
{
    std::memcpy(out, digits, static_cast<size_t>(n));
    return out + n;
}

char* put_fixed(char* out, const significant_digits& d)
{
    if (d.exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > d.exponent; --i) *out++ = '0';
        return put_digits(out, d.digit, d.count);
    }
    int whole = d.exponent + 1;
    out = put_digits(out, d.digit, whole);
    if (d.count > whole) {
        *out++ = '.';
        out = put_digits(out, d.digit + whole, d.count - whole);
    }
    return out;
}

char* put_exponential(char* out, const significant_digits& d)
{
    *out++ = d.digit[0];
    if (d.count > 1) {
        *out++ = '.';
        out = put_digits(out, d.digit + 1, d.count - 1);
    }
    *out++ = 'e';
    *out++ = d.exponent < 0 ? '-' : '+';
    int e = std::abs(d.exponent);
    if (e >= 100) *out++ = static_cast<char>('0' + e / 100);
    *out++ = static_cast<char>('0' + e / 10 % 10);
    *out++ = static_cast<char>('0' + e % 10);
    return out;
}

}  // namespace

size_t format_value(double value, char* text)
{
    char* out = text;
    if (std::isinf(value) || std::isnan(value)) {
        std::memcpy(out, std::signbit(value) ? "-" : "+", 1);
        std::memcpy(out + 1, std::isinf(value) ? "INF" : "NAN", 3);
        return 4;
    }
    if (value == 0) {
        *out = '0';
        return 1;
    }
    if (value < 0) *out++ = '-';
    significant_digits d = six_digits(std::fabs(value));
    out = use_fixed(d.exponent) ? put_fixed(out, d) : put_exponential(out, d);
    return static_cast<size_t>(out - text);
}

void write_value(text_output& out, double value)
{
    char text[VALUE_TEXT_MAX];
    out.write_raw(text, format_value(value, text));
}

}  // namespace daqsplit
