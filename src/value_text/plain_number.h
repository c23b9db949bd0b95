// The usual shape of a measured value, read and reprinted straight from the
// characters a stream holds, with no stream bookkeeping: the common path of
// reprint_held_pair and reprint_value. It reads that shape by a grammar of
// its own; every other text goes to the general one in read_value.cpp.
//
// The held characters end in a zero byte, which no part of a number
// matches, and eight bytes are readable from there and from every held
// character.
#pragma once

#include <cstdint>
#include <cstring>

#include "system/bits.h"
#include "text_stream/text_input.h"
#include "value_text/powers_of_ten.h"
#include "value_text/printed_digits.h"
#include "value_text/reading_rule.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace plain {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight characters are read as a little-endian word");

DAQSPLIT_INLINE bool is_digit(int c) { return c >= '0' && c <= '9'; }

// How many of the eight characters in `word`, first character lowest, are
// digits before the first that is not. A byte below '0' borrows into its
// top bit when '0' is subtracted, one above '9' carries into it when 0x46 is
// added; digits before it do neither, so the lowest flagged byte is exact.
DAQSPLIT_INLINE int leading_digits(std::uint64_t word)
{
    if constexpr (NARROW_REGISTERS) {
        // Four characters a step. The second half counts only when the
        // first holds four digits, which pass nothing on to it.
        auto flags_of = [](std::uint32_t half) { return ((half + 0x46464646) | (half - 0x30303030)) & 0x80808080; };
        std::uint32_t low = flags_of(static_cast<std::uint32_t>(word));
        if (low != 0) return __builtin_ctz(low) / 8;
        std::uint32_t high = flags_of(static_cast<std::uint32_t>(word >> 32));
        return high != 0 ? 4 + __builtin_ctz(high) / 8 : 8;
    }
    std::uint64_t flags = ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
    return flags == 0 ? 8 : trailing_zeros(flags) / 8;
}

// The value of the first `n` (1 to 4) digit characters of `half`, in
// 32-bit steps.
DAQSPLIT_INLINE std::uint32_t half_block_value(std::uint32_t half, int n)
{
    // Moved up so that the missing digits become leading zeros; then each
    // even byte holds a pair of digits.
    std::uint32_t digits = (half - 0x30303030) << (8 * (4 - n));
    digits = digits * 10 + (digits >> 8);
    return (digits & 0xff) * 100 + ((digits >> 16) & 0xff);
}

// The value of the first `n` (1 to 8) digit characters of `word`.
DAQSPLIT_INLINE std::uint64_t block_value(std::uint64_t word, int n)
{
    if constexpr (NARROW_REGISTERS) {
        auto low = static_cast<std::uint32_t>(word);
        if (n <= 4) return half_block_value(low, n);
        return std::uint64_t{half_block_value(low, 4)} * static_cast<std::uint32_t>(POWERS_OF_TEN_INT[n - 4]) +
               half_block_value(static_cast<std::uint32_t>(word >> 32), n - 4);
    }
    // Moved up so that the missing digits become leading zeros.
    std::uint64_t digits = (word - 0x3030303030303030) << (8 * (8 - n));
    digits = digits * 10 + (digits >> 8);
    return (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

// A number as its text gives it: the digits A without the point, the
// number of them after it, and the exponent written.
struct number {
    bool negative = false;
    std::uint64_t digits = 0;
    int fraction_digits = 0;
    int exponent = 0;
};

// Up to 8 whole digits, up to 7 fraction digits, up to 3 exponent digits,
// after white space: the end of the number, or nullptr for anything else,
// and for a number that reaches `end`, where it may go on.
DAQSPLIT_INLINE const unsigned char* scan(const unsigned char* p, const unsigned char* end, number& n)
{
    while (is_white_space(*p)) ++p;
    bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    const unsigned char* whole = p;
    // At most 8 whole digits are used, which 32 bits hold; more wrap
    // around harmlessly and are refused.
    std::uint32_t whole_digits = 0;
    while (is_digit(*p)) whole_digits = whole_digits * 10 + static_cast<unsigned>(*p++ - '0');
    if (p - whole > 8) return nullptr;
    std::uint64_t a = whole_digits;
    bool seen = p != whole;
    int fraction = 0;
    if (*p == '.') {
        std::uint64_t word;
        std::memcpy(&word, ++p, sizeof word);
        fraction = leading_digits(word);
        if (fraction == 8) return nullptr;
        if (fraction > 0) a = a * POWERS_OF_TEN_INT[fraction] + block_value(word, fraction);
        p += fraction;
        seen = seen || fraction > 0;
    }
    if (!seen) return nullptr;
    int exponent = 0;
    if ((*p | 0x20) == 'e') {
        const unsigned char* e = p + 1;
        bool exponent_negative = *e == '-';
        if (exponent_negative || *e == '+') ++e;
        if (!is_digit(*e)) return nullptr;
        int magnitude = *e++ - '0';
        for (int more = 0; more < 2 && is_digit(*e); ++more) magnitude = magnitude * 10 + (*e++ - '0');
        if (is_digit(*e)) return nullptr;
        exponent = exponent_negative ? -magnitude : magnitude;
        p = e;
    }
    if (p == end) return nullptr;
    n.negative = negative;
    n.digits = a;
    n.fraction_digits = fraction;
    n.exponent = exponent;
    return p;
}

// Texts within these bounds are reprinted from their digits. Reading one by
// the rule lands within about 10^-15 of it, relatively: the powers of ten
// up to 10^230 that squaring builds are within 6.2 * 10^-16 of exact. A
// text of at most 10 significant digits that is not halfway between two
// 6-digit results lies at least 10^-10 of itself away from where the
// rounding to 6 digits changes, so the rule prints the text's own digits,
// rounded.
inline constexpr std::uint64_t SIGNIFICANT_BELOW = POWERS_OF_TEN_INT[10];  // at most 10 significant digits
inline constexpr std::int64_t EXPONENT_REACH = 200;  // the value's decimal exponent, either way

// The number of digits of 0 < a < 10^10: 1233 / 4096 is log10(2) closely
// enough to be off by at most one, below.
DAQSPLIT_INLINE int decimal_digits(std::uint64_t a)
{
    int estimate = ((64 - leading_zeros(a)) * 1233) >> 12;
    return estimate + (a >= POWERS_OF_TEN_INT[estimate] ? 1 : 0);
}

// The digits rounded to six, ties excluded: 0 for a tie.
DAQSPLIT_INLINE std::uint32_t six_of(std::uint64_t a, int digits)
{
    if (digits <= PRINTED_DIGITS) return static_cast<std::uint32_t>(a * POWERS_OF_TEN_INT[PRINTED_DIGITS - digits]);
    std::uint64_t unit = POWERS_OF_TEN_INT[digits - PRINTED_DIGITS];
    if (NARROW_REGISTERS && a <= UINT32_MAX) {
        // A division of 64-bit words would be a library call there.
        auto narrow = static_cast<std::uint32_t>(a);
        auto narrow_unit = static_cast<std::uint32_t>(unit);
        std::uint32_t rest = narrow % narrow_unit;
        if (2 * rest == narrow_unit) return 0;
        return narrow / narrow_unit + (2 * rest > narrow_unit ? 1 : 0);
    }
    std::uint64_t rest = a % unit;
    if (2 * rest == unit) return 0;
    return static_cast<std::uint32_t>(a / unit + (2 * rest > unit ? 1 : 0));
}

// The printed text of a number read from `a` digits, `fraction_digits` of
// them after the point, and `exponent`: its end, or nullptr where the text
// alone does not fix it.
DAQSPLIT_INLINE char* reprint(char* text, bool negative, std::uint64_t a, std::int64_t fraction_digits,
                              std::int64_t exponent)
{
    if (a == 0) {
        *text = '0';
        return text + 1;
    }
    if (a >= SIGNIFICANT_BELOW) return nullptr;
    int digits = decimal_digits(a);
    std::int64_t power = digits - 1 + exponent - fraction_digits;
    if (power < -EXPONENT_REACH || power > EXPONENT_REACH) return nullptr;
    std::uint32_t m = six_of(a, digits);
    if (m == 0) return nullptr;
    return put_six_digits(text, negative, m, static_cast<int>(power));
}

}  // namespace plain

// The number of the usual shape at `p` in held characters that end at
// `end`, printed at `text`, which has room for VALUE_TEXT_ROOM, exactly as
// read_value and format_value would print it: the end of what was read,
// with `text` moved to the end of the printed text; nullptr, with `text`
// unchanged, for a number of another shape.
DAQSPLIT_INLINE const unsigned char* reprint_plain(const unsigned char* p, const unsigned char* end, char*& text)
{
    plain::number n;
    p = plain::scan(p, end, n);
    if (p == nullptr) return nullptr;
    char* printed = plain::reprint(text, n.negative, n.digits, n.fraction_digits, n.exponent);
    // Ties and long digit strings go by the rule; they are few.
    if (__builtin_expect(printed == nullptr, 0)) {
        printed = text + format_value(scaled_value(n.negative, n.digits, n.exponent - n.fraction_digits), text);
    }
    text = printed;
    return p;
}

}  // namespace daqsplit
