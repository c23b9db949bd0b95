#include <cstdint>
#include <cstring>

#include "text_stream/text_input.h"
#include "value_text/digit_blocks.h"
#include "value_text/printed_digits.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

// Texts within these bounds are reprinted from their digits. Reading one by
// the rule lands within about 10^-15 of it, relatively: the powers of ten
// up to 10^230 that squaring builds are within 6.2 * 10^-16 of exact. A
// text of at most 10 significant digits that is not halfway between two
// 6-digit results lies at least 10^-10 of itself away from where the
// rounding to 6 digits changes, so the rule prints the text's own digits,
// rounded.
constexpr std::uint64_t SIGNIFICANT_BELOW = POWERS_OF_TEN_INT[10];  // at most 10 significant digits
constexpr int EXPONENT_REACH = 200;                       // the value's decimal exponent, either way
constexpr int EXPONENT_DIGITS_MAX = 3;
constexpr int DIGITS_MAX = 19;  // more could overflow the gathering

// The number of digits of 0 < a < 10^10: 1233 / 4096 is log10(2) closely
// enough to be off by at most one, below.
int decimal_digits(std::uint64_t a)
{
    int estimate = ((64 - __builtin_clzll(a)) * 1233) >> 12;
    return estimate + (a >= POWERS_OF_TEN_INT[estimate] ? 1 : 0);
}

// The digits rounded to six, ties excluded: 0 for a tie.
std::uint32_t six_of(std::uint64_t a, int digits)
{
    if (digits <= 6) return static_cast<std::uint32_t>(a * POWERS_OF_TEN_INT[6 - digits]);
    std::uint64_t unit = POWERS_OF_TEN_INT[digits - 6];
    std::uint64_t rest = a % unit;
    if (2 * rest == unit) return 0;
    return static_cast<std::uint32_t>(a / unit + (2 * rest > unit ? 1 : 0));
}

}  // namespace

size_t reprint_value(text_input& in, char* text)
{
    if (!in.good()) return 0;
    // The held characters end in a zero byte that stops every scan below.
    const unsigned char* p = in.held_begin();
    while (is_white_space(*p)) ++p;
    bool negative = *p == '-';
    p += (*p == '-' || *p == '+') ? 1 : 0;
    const unsigned char* first = p;
    std::uint64_t a = 0;
    while (is_digit(*p)) a = a * 10 + static_cast<unsigned>(*p++ - '0');
    long count = p - first;
    int fraction = 0;
    if (*p == '.') {
        std::uint64_t word;
        std::memcpy(&word, ++p, sizeof word);
        fraction = leading_digits(word);
        if (fraction == 8) return 0;
        if (fraction > 0) a = a * POWERS_OF_TEN_INT[fraction] + block_value(word, fraction);
        p += fraction;
    }
    count += fraction;
    if (count == 0 || count > DIGITS_MAX) return 0;
    int exponent = 0;
    if ((*p | 0x20) == 'e') {
        ++p;
        bool negative_exponent = *p == '-';
        p += (*p == '-' || *p == '+') ? 1 : 0;
        const unsigned char* digits = p;
        while (is_digit(*p) && p - digits < EXPONENT_DIGITS_MAX) exponent = exponent * 10 + (*p++ - '0');
        if (p == digits || is_digit(*p)) return 0;
        if (negative_exponent) exponent = -exponent;
    }
    // A number that reaches the end of what is held may go on.
    if (p >= in.held_end()) return 0;
    size_t length = 1;
    if (a == 0) {
        text[0] = '0';
    } else {
        if (a >= SIGNIFICANT_BELOW) return 0;
        int digits = decimal_digits(a);
        int power = digits - 1 + exponent - fraction;
        if (power < -EXPONENT_REACH || power > EXPONENT_REACH) return 0;
        std::uint32_t m = six_of(a, digits);
        if (m == 0) return 0;
        if (m == 1000000) {
            m = 100000;
            ++power;
        }
        length = static_cast<size_t>(put_six_digits(text, negative, m, power) - text);
    }
    in.take_until(p);
    return length;
}

}  // namespace daqsplit
