// Numbers reprinted straight from the digits of their text, as a stream
// holds it, with no stream bookkeeping: a DAQ's exponential form at fixed
// places (reprint_daq_exponential), the usual shape of a measured value
// (digits::scan), the common path of reprint_held_pair and reprint_value,
// and numbers of any count of digits (digits::scan_long) where those digits
// fix the printed form. Each reads by a grammar of its own; every other
// text goes to the general one in read_value.cpp.
//
// It reads held text as text_input.h's HELD_READABLE allows: the zero byte
// at its end stops every number, and words are loaded only from held
// characters or that zero byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text_stream/char_class.h"
#include "text_stream/machine_words.h"
#include "text_stream/text_input.h"
#include "value_text/powers_of_ten.h"
#include "value_text/printed_digits.h"
#include "value_text/printing_rule.h"
#include "value_text/reading_rule.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace digits {

static_assert(HELD_READABLE >= sizeof(std::uint64_t), "numbers are read a word at a time");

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
    std::uint64_t digits = (word - ZERO_CHARACTERS) << (8 * (8 - n));
    digits = digits * 10 + (digits >> 8);
    return (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

// An exponent of at most `most` digits at `p`, or none: the end of it,
// or `p` where none stands; nullptr where it is of another shape (no digit
// after its letter, or more than `most`).
DAQSPLIT_INLINE const unsigned char* scan_exponent(const unsigned char* p, int most, int& exponent)
{
    if (!is_exponent_letter(*p)) return p;
    const unsigned char* e = p + 1;
    bool negative = *e == '-';
    if (negative || *e == '+') ++e;
    if (!is_digit(*e)) return nullptr;
    int magnitude = *e++ - '0';
    for (int more = 1; more < most && is_digit(*e); ++more) magnitude = magnitude * 10 + (*e++ - '0');
    if (is_digit(*e)) return nullptr;
    exponent = negative ? -magnitude : magnitude;
    return e;
}

// A number as its text gives it: the digits A without the point, the
// number of them after it, and the exponent written.
struct number {
    bool negative = false;
    std::uint64_t digits = 0;
    int fraction_digits = 0;
    int exponent = 0;
};

// The usual shape: up to 8 whole digits, up to 10 fraction digits (as
// `%.9f` prints amperes), up to 3 exponent digits, after white space: the
// end of the number, or nullptr for anything else, and for a number that
// reaches `end`, where it may go on.
inline constexpr int FRACTION_MAX = 10;
inline constexpr std::uint64_t EXACT_BELOW = std::uint64_t{1} << 53;

// The same from `p` after the sign, which `negative` gives.
DAQSPLIT_INLINE const unsigned char* scan_unsigned(const unsigned char* p, const unsigned char* end, bool negative,
                                                   number& n)
{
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
        std::uint64_t word = load_word(++p);
        fraction = leading_digits(word);
        if (fraction == 8) {
            // Eight digits held: the next word may be loaded. At most 18
            // digits in all, which 64 bits hold; the rule gathers them
            // exactly only below 2^53, as a double holds them.
            std::uint64_t more_word = load_word(p + 8);
            int more = leading_digits(more_word);
            if (more > FRACTION_MAX - 8) return nullptr;
            a = a * POWERS_OF_TEN_INT[8] + block_value(word, 8);
            if (more > 0) a = a * POWERS_OF_TEN_INT[more] + block_value(more_word, more);
            if (a >= EXACT_BELOW) return nullptr;
            fraction += more;
        } else if (fraction > 0) {
            a = a * POWERS_OF_TEN_INT[fraction] + block_value(word, fraction);
        }
        p += fraction;
        seen = seen || fraction > 0;
    }
    if (!seen) return nullptr;
    int exponent = 0;
    p = scan_exponent(p, 3, exponent);
    if (p == nullptr) return nullptr;
    if (p == end) return nullptr;
    n.negative = negative;
    n.digits = a;
    n.fraction_digits = fraction;
    n.exponent = exponent;
    return p;
}

// `p + n`, by a branch where n is one of the counts USUAL that a file's
// column keeps, so that what follows need not wait for n to be counted:
// the empty statement keeps the compiler from making it an addition again.
template <int... USUAL>
DAQSPLIT_INLINE const unsigned char* advanced(const unsigned char* p, int n)
{
    // A test for each usual count in turn; the first that holds sets q.
    const unsigned char* q = nullptr;
    bool usual = ((n == USUAL && (q = p + USUAL, true)) || ...);
    if (!usual) return p + n;
    __asm__("" : "+r"(q));
    return q;
}

// White space and the sign: where the digits begin, by a branch, which a
// sweep's runs of one sign predict.
DAQSPLIT_INLINE const unsigned char* skip_sign(const unsigned char* p, bool& negative)
{
    while (is_white_space(*p)) ++p;
    negative = *p == '-';
    return advanced<1>(p, negative || *p == '+');
}

DAQSPLIT_INLINE const unsigned char* scan(const unsigned char* p, const unsigned char* end, number& n)
{
    bool negative;
    p = skip_sign(p, negative);
    return scan_unsigned(p, end, negative, n);
}

// Where the text's own digits fix the printed form. Reading by the rule
// gives A x 10^n rounded, relatively, within
//   (L - 15) 2^-53   gathering digits past 15, each step rounded to double
// + 6.2e-16          the powers of ten up to 10^230 that squaring builds
// + 2^-53            the scaled result rounded to double
// of the text's value, for L significant digits; printing scales that in
// extended precision, within 2^-62 more. For L <= 64 that is below 6.3e-15,
// so below 6.3e-9 of a unit of the sixth digit, as the value is less than
// 10^6 such units. Where the digits after the sixth stand further than
// 10^-8 of that unit from a half, the rule rounds as they do, and prints
// the text's own six digits, rounded.
inline constexpr std::int64_t SIGNIFICANT_MAX = 64;
inline constexpr std::uint64_t USUAL_BELOW = POWERS_OF_TEN_INT[10];  // at most 10 digits: only ties are too close
inline constexpr std::int64_t EXPONENT_REACH = 200;  // the value's decimal exponent, either way
inline constexpr std::int64_t SCALE_REACH = 230;     // the power of ten the rule scales by, either way
// Twice that distance, in units of the digits after the sixth: 2 * 10^-8.
inline constexpr std::uint64_t HALF_MARGIN_DIVISOR = 50000000;

// The number of digits of 0 < a < 10^19: 1233 / 4096 is log10(2) closely
// enough to be off by at most one, below.
DAQSPLIT_INLINE int decimal_digits(std::uint64_t a)
{
    int estimate = ((64 - leading_zeros(a)) * 1233) >> 12;
    return estimate + (a >= POWERS_OF_TEN_INT[estimate] ? 1 : 0);
}

// At most 10 digits rounded to six, ties excluded: 0 for a tie. Any other
// such text stands at least 5 * 10^-5 of a unit of the sixth digit from a
// half, far beyond the rule's error. Apart from six_of below, which would
// give the same: the usual shape's path is a tenth slower through it.
DAQSPLIT_INLINE std::uint32_t six_of_usual(std::uint64_t a, int digits)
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

// The leading digits rounded to six: 0 where what follows them may lie too
// close to a half. `beyond`: a digit that is not zero follows them.
DAQSPLIT_INLINE std::uint32_t six_of(std::uint64_t a, int digits, bool beyond)
{
    if (digits <= PRINTED_DIGITS) return static_cast<std::uint32_t>(a * POWERS_OF_TEN_INT[PRINTED_DIGITS - digits]);
    std::uint64_t unit = POWERS_OF_TEN_INT[digits - PRINTED_DIGITS];
    std::uint64_t quotient;
    std::uint64_t rest;
    if (NARROW_REGISTERS && a <= UINT32_MAX) {
        // A division of 64-bit words would be a library call there.
        auto narrow = static_cast<std::uint32_t>(a);
        auto narrow_unit = static_cast<std::uint32_t>(unit);
        quotient = narrow / narrow_unit;
        rest = narrow % narrow_unit;
    } else {
        quotient = a / unit;
        rest = a % unit;
    }
    // What follows lies from rest to rest + 1 (beyond) units: both ends on
    // one side of the half, by the margin. Below 5 * 10^7 units the margin
    // is less than one and only a tie is too close.
    std::uint64_t margin = unit / HALF_MARGIN_DIVISOR;
    std::uint64_t low = 2 * rest;
    std::uint64_t high = low + (beyond ? 2 : 0);
    if (high + margin < unit) return static_cast<std::uint32_t>(quotient);
    if (low > unit + margin) return static_cast<std::uint32_t>(quotient + 1);
    return 0;
}

// A number of any digit count, as far as it can be told from the first 19
// significant digits and whether any after them is not zero.
struct long_number {
    bool negative = false;
    std::uint64_t leading = 0;  // the first significant digits
    int leading_count = 0;
    std::int64_t significant = 0;
    bool beyond = false;
    std::int64_t fraction_digits = 0;
    std::int64_t exponent = 0;
};

// The printed text of `n`, from its leading digits, as far as they and
// whether a digit after them is not zero fix it: its end, or nullptr where
// they do not.
DAQSPLIT_INLINE char* reprint_leading_digits(char* text, const long_number& n)
{
    if (n.leading == 0) {
        *text = '0';
        return text + 1;
    }
    // The first digit stands for 10^power; reading scales by 10^scale.
    std::int64_t scale = n.exponent - n.fraction_digits;
    std::int64_t power = n.significant - 1 + scale;
    if (n.significant > SIGNIFICANT_MAX || power < -EXPONENT_REACH || power > EXPONENT_REACH ||
        scale < -SCALE_REACH || scale > SCALE_REACH) {
        return nullptr;
    }
    // The division by a constant is a multiplication.
    std::uint32_t m = n.leading_count == 16 ? six_of(n.leading, 16, n.beyond)
                                            : six_of(n.leading, n.leading_count, n.beyond);
    if (m == 0) return nullptr;
    return put_six_digits(text, n.negative, m, static_cast<int>(power));
}

// The same for the digits A of a number's text, of which `fraction_digits`
// stand after the point: the usual shape's path, for at most 10
// significant digits.
DAQSPLIT_INLINE char* reprint_usual_digits(char* text, bool negative, std::uint64_t a, std::int64_t fraction_digits,
                                           std::int64_t exponent)
{
    if (a == 0) {
        *text = '0';
        return text + 1;
    }
    if (a >= USUAL_BELOW) return nullptr;
    int digits = decimal_digits(a);
    std::int64_t power = digits - 1 + exponent - fraction_digits;
    if (power < -EXPONENT_REACH || power > EXPONENT_REACH) return nullptr;
    std::uint32_t m = six_of_usual(a, digits);
    if (m == 0) return nullptr;
    return put_six_digits(text, negative, m, static_cast<int>(power));
}

// The end of the digits from `p` on, eight a step; the zero byte that ends
// the held text stops them.
DAQSPLIT_INLINE const unsigned char* skip_digits(const unsigned char* p)
{
    for (;;) {
        int n = leading_digits(load_word(p));
        p += n;
        if (n < 8) return p;
    }
}

// The first character in [p, end), all digits, that is not '0'; `end` if none.
DAQSPLIT_INLINE const unsigned char* skip_zero_digits(const unsigned char* p, const unsigned char* end)
{
    for (; end - p >= 8; p += 8) {
        std::uint64_t others = load_word(p) ^ ZERO_CHARACTERS;
        if (others != 0) return p + trailing_zeros(others) / 8;
    }
    while (p < end && *p == '0') ++p;
    return p;
}

// The digits of a number of any length in its two runs, the whole part
// [whole, whole_end) and the fraction [fraction, fraction_end), read as
// one string into `n`.
DAQSPLIT_INLINE void gather_leading(const unsigned char* whole, const unsigned char* whole_end,
                                    const unsigned char* fraction, const unsigned char* fraction_end, long_number& n)
{
    constexpr int LEADING_MAX = 19;
    const unsigned char* p = skip_zero_digits(whole, whole_end);
    bool in_fraction = p == whole_end;
    if (in_fraction) p = skip_zero_digits(fraction, fraction_end);
    const unsigned char* run_end = in_fraction ? fraction_end : whole_end;
    n.significant = (run_end - p) + (in_fraction ? 0 : fraction_end - fraction);
    while (n.leading_count < LEADING_MAX) {
        if (p == run_end) {
            if (in_fraction) return;
            in_fraction = true;
            p = fraction;
            run_end = fraction_end;
            continue;
        }
        int k = static_cast<int>(std::min<std::int64_t>({8, run_end - p, LEADING_MAX - n.leading_count}));
        n.leading = n.leading * POWERS_OF_TEN_INT[k] + block_value(load_word(p), k);
        n.leading_count += k;
        p += k;
    }
    n.beyond = skip_zero_digits(p, run_end) != run_end ||
               (!in_fraction && skip_zero_digits(fraction, fraction_end) != fraction_end);
}

// The exponential form of other programs at `p`, after the sign: one digit
// that is not zero, a point and 15 or more digits, gathered as 16 in fixed
// steps. The end of the fraction, or nullptr for another shape.
DAQSPLIT_INLINE const unsigned char* scan_exponential_form(const unsigned char* p, long_number& n)
{
    if (!is_digit(p[0]) || p[0] == '0' || p[1] != '.') return nullptr;
    const unsigned char* fraction = p + 2;
    std::uint64_t first = load_word(fraction);
    if (leading_digits(first) != 8) return nullptr;
    // Eight digits are held, so the word after them may be loaded.
    std::uint64_t second = load_word(fraction + 8);
    int more = leading_digits(second);
    if (more < 7) return nullptr;
    const unsigned char* fraction_end = more == 8 ? skip_digits(fraction + 16) : fraction + 15;
    n.leading = (p[0] - '0') * POWERS_OF_TEN_INT[15] + block_value(first, 8) * POWERS_OF_TEN_INT[7] +
                block_value(second, 7);
    n.leading_count = 16;
    n.significant = 1 + (fraction_end - fraction);
    n.fraction_digits = fraction_end - fraction;
    n.beyond = skip_zero_digits(fraction + 15, fraction_end) != fraction_end;
    return fraction_end;
}

// Any count of whole and fraction digits and up to 4 exponent digits,
// after white space: the end of the number, or nullptr for anything else,
// and for a number that reaches `end`, where it may go on.
DAQSPLIT_INLINE const unsigned char* scan_long(const unsigned char* p, const unsigned char* end, long_number& n)
{
    while (is_white_space(*p)) ++p;
    n.negative = *p == '-';
    if (n.negative || *p == '+') ++p;
    const unsigned char* fraction_end = scan_exponential_form(p, n);
    if (fraction_end == nullptr) {
        const unsigned char* whole = p;
        const unsigned char* whole_end = skip_digits(p);
        const unsigned char* fraction = whole_end;
        fraction_end = whole_end;
        if (*whole_end == '.') {
            fraction = whole_end + 1;
            fraction_end = skip_digits(fraction);
        }
        if (whole_end == whole && fraction_end == fraction) return nullptr;
        n.fraction_digits = fraction_end - fraction;
        gather_leading(whole, whole_end, fraction, fraction_end, n);
    }
    int exponent = 0;
    p = scan_exponent(fraction_end, 4, exponent);
    if (p == nullptr) return nullptr;
    n.exponent = exponent;
    if (p == end) return nullptr;
    return p;
}

}  // namespace digits

// A number of many digits at `p`, printed at `text` from its digits where
// they fix the printed form: the end of what was read, with `text` moved
// to the end of the printed text; nullptr, with `text` unchanged, where
// they do not, and for anything but a number.
const unsigned char* reprint_long(const unsigned char* p, const unsigned char* end, char*& text);

namespace digits {

// The exponential form from its letter on, `fraction` digits after the
// point: FRACTION where it is one that DAQs write, so that where the next
// number begins follows from where this one began, and need not wait for
// its digits to be counted.
template <int FRACTION>
DAQSPLIT_INLINE const unsigned char* reprint_exponential_rest(const unsigned char* p, const unsigned char* end,
                                                              bool negative, std::uint64_t fraction_word,
                                                              int fraction, char*& text)
{
    constexpr std::uint64_t SIX = 0xFFFFFFFFFFFF;  // the bytes of six digits
    if constexpr (FRACTION >= 0) fraction = FRACTION;
    const unsigned char* letter = p + 2 + fraction;
    std::uint64_t exponent_text = load_word(letter);
    // The letter in either case, the high halves of two digits, then no
    // digit more; with 6 added, the digits' high halves stay.
    auto four = static_cast<std::uint32_t>(exponent_text);
    unsigned sign = (four >> 8) & 0xff;
    if ((four & 0xF0F000DF) != 0x30300045 || ((four + 0x06060000) & 0xF0F00000) != 0x30300000 ||
        (sign != '+' && sign != '-') || is_digit(static_cast<int>((exponent_text >> 32) & 0xff))) {
        return nullptr;
    }
    const unsigned char* next = letter + 4;
    if (next == end) return nullptr;
    int magnitude = static_cast<int>(((exponent_text >> 16) & 0xf) * 10 + ((exponent_text >> 24) & 0xf));
    int exponent = sign == '-' ? -magnitude : magnitude;

    // The first eight digits as characters, first lowest, zeros where the
    // text has none; the two after the sixth as a number of two bytes,
    // seventh highest, which compares as they do.
    // first_characters(fraction + 1), without its test for a whole word.
    std::uint64_t held = ~std::uint64_t{0} >> (8 * (7 - fraction));
    std::uint64_t eight = ((p[0] | fraction_word << 8) & held) | (ZERO_CHARACTERS & ~held);
    auto rest = __builtin_bswap16(static_cast<std::uint16_t>(eight >> 48));
    constexpr std::uint16_t HALF = '5' << 8 | '0';
    if (__builtin_expect(rest == HALF, 0)) {
        // A tie lies well inside its decade, and so does what reading makes
        // of it: the first digit stands for 10^exponent.
        std::uint64_t a = block_value(eight, fraction + 1);
        std::uint32_t m = scaled_integer(scaled_value(false, a, exponent - fraction), exponent);
        text = put_six_digits(text, negative, m, exponent);
        return next;
    }
    // Rounded up, the digit before the last nines goes up by one and the
    // nines become zeros; no digit carries into another. Without a branch
    // on the rounding, which goes either way as often: what it changes is
    // masked out where it does not round up.
    std::uint64_t six = eight & SIX;
    bool up = rest > HALF;
    std::uint64_t nines = (six ^ 0x393939393939) << 16;
    if (__builtin_expect(nines == 0 && up, 0)) return nullptr;
    // At most the five after the first digit, which the bit below their
    // bytes stands for.
    int last_nines = leading_zeros(nines | (std::uint64_t{1} << 23)) / 8;
    std::uint64_t up_mask = 0 - static_cast<std::uint64_t>(up);
    std::uint64_t turned = SIX & ~((std::uint64_t{1} << (8 * (6 - last_nines))) - 1);
    six += ((std::uint64_t{1} << (8 * (5 - last_nines))) - (0x090909090909 & turned)) & up_mask;
    // Trailing zeros are the top bytes; the first digit is not zero.
    int zeros = leading_zeros((six ^ ZERO_CHARACTERS) << 16) / 8;
    printing::significant_digits d{six | (ZERO_CHARACTERS & ~SIX), 6 - zeros, exponent};

    char* out = printing::put_sign(text, negative);
    if (printing::use_fixed(exponent)) {
        out = printing::put_fixed(out, d);
    } else {
        // The exponent as it was written: only the letter's case differs.
        out = printing::put_mantissa(out, d);
        auto letter_sign_digits = static_cast<std::uint32_t>(exponent_text | 0x20);
        std::memcpy(out, &letter_sign_digits, sizeof letter_sign_digits);
        out += sizeof letter_sign_digits;
    }
    text = out;
    return next;
}

}  // namespace digits

// The exponential form as a DAQ writes it with `%.6E` or `%.7E`, or `%g`
// does (1.849061E-05, 2.5e-07), at `p` after the sign: a digit other than
// zero, a point, at most 7 more digits, the letter, a sign and two digits.
// Read at fixed places and rounded as text: what the usual shape's digits
// fix, so do these (at most 8 digits, the exponent well within reach), and
// ties go by the rule. The end of what was read, with `text` moved past
// the printed text; nullptr, with `text` unchanged, for another shape, a
// number that reaches `end`, and six nines rounded up; `p` itself for more
// than 10 digits after the point, which only reprint_long reads.
DAQSPLIT_INLINE const unsigned char* reprint_daq_exponential(const unsigned char* p, const unsigned char* end,
                                                             bool negative, char*& text)
{
    if (p[1] != '.' || static_cast<unsigned>(p[0]) - '1' > 8) return nullptr;
    // The point and the digit before it are held, so the word after them
    // may be loaded, and the one after the digits.
    std::uint64_t fraction_word = load_word(p + 2);
    int fraction = leading_digits(fraction_word);
    if (fraction == 8) {
        // Eight digits held: the word after them may be loaded.
        return leading_digits(load_word(p + 10)) > digits::FRACTION_MAX - 8 ? p : nullptr;
    }
    // A branch on the count, which a file's column keeps.
    switch (fraction) {
    case 6: return digits::reprint_exponential_rest<6>(p, end, negative, fraction_word, fraction, text);
    case 7: return digits::reprint_exponential_rest<7>(p, end, negative, fraction_word, fraction, text);
    default: return digits::reprint_exponential_rest<-1>(p, end, negative, fraction_word, fraction, text);
    }
}

// A number without an exponent whose digits stand as printed, as `%.3f`,
// `%.9f` and `%g` write it (-19.875, 0.000018491, 12), at `p` after the
// sign: at most 6 significant digits, so nothing to round, and at most 6
// whole digits or a single zero before the point. Fixed notation prints the
// text itself less trailing zeros; below 10^-4, exponential notation prints
// its significant digits. The end of what was read, with `text` moved past
// the printed text; nullptr, with `text` where it was, for another shape and
// a number that reaches `end` (a '-' may then stand at `text`, where any
// printed text that follows overwrites it).
DAQSPLIT_INLINE const unsigned char* reprint_daq_fixed(const unsigned char* p, const unsigned char* end, bool negative,
                                                       char*& text)
{
    // One past the last digit that is not zero among the first n of a word.
    auto significant_end = [](std::uint64_t word, int n) {
        std::uint64_t others = (word ^ ZERO_CHARACTERS) & first_characters(n);
        return others == 0 ? 0 : 8 - leading_zeros(others) / 8;
    };
    std::uint64_t word = load_word(p);
    int whole = leading_digits(word);
    if (whole == 0 || whole > PRINTED_DIGITS || (whole > 1 && p[0] == '0')) return nullptr;
    const unsigned char* after = digits::advanced<1, 2>(p, whole);
    int fraction_end = 0;  // counted from the point, trailing zeros left out
    std::uint64_t fraction_word = 0;
    if (*after == '.') {
        // Held up to the point, so the word after it may be loaded.
        fraction_word = load_word(after + 1);
        int fraction = leading_digits(fraction_word);
        fraction_end = significant_end(fraction_word, fraction);
        if (fraction == 8) {
            std::uint64_t more_word = load_word(after + 9);
            int more = leading_digits(more_word);
            if (more > digits::FRACTION_MAX - 8) return nullptr;
            if (int more_end = significant_end(more_word, more)) fraction_end = 8 + more_end;
            fraction += more;
        }
        after = digits::advanced<3, 9>(after + 1, fraction);
    }
    if (is_exponent_letter(*after) || after == end) return nullptr;

    char* out = printing::put_sign(text, negative);
    if (p[0] != '0') {
        // At most 7 characters: the digits, and a point where some follow it.
        if (whole + fraction_end > PRINTED_DIGITS) return nullptr;
        store_word(out, word);
        text = out + whole + (fraction_end > 0 ? 1 + fraction_end : 0);
        return after;
    }
    // A zero before the point: the leading zeros after it fix the exponent.
    std::uint64_t not_zeros = fraction_word ^ ZERO_CHARACTERS;
    int zeros = not_zeros == 0 ? 8 : trailing_zeros(not_zeros) / 8;
    if (fraction_end == 0) {
        *text = '0';
        ++text;
        return after;
    }
    int count = fraction_end - zeros;
    if (zeros == 8 || count > PRINTED_DIGITS) return nullptr;
    if (zeros < 4) {
        // "0.", up to 3 zeros and up to 6 digits: a word and up to half one
        // more. A held character follows the number, so the zero byte
        // stands 4 characters on or further, and the half may be loaded.
        store_word(out, word);
        std::uint32_t rest;
        std::memcpy(&rest, p + 8, sizeof rest);
        std::memcpy(out + 8, &rest, sizeof rest);
        text = out + 2 + fraction_end;
        return after;
    }
    std::uint64_t digits = load_word(p + 2 + zeros) & first_characters(count);
    text = printing::put_exponential(out, {digits | (ZERO_CHARACTERS & ~first_characters(count)), count, -1 - zeros});
    return after;
}

// The number of the usual shape at `p` in held characters that end at
// `end`, printed at `text`, which has room for VALUE_TEXT_ROOM, exactly as
// read_value and format_value would print it: the end of what was read,
// with `text` moved to the end of the printed text; nullptr, with `text`
// unchanged, for a number of another shape.
DAQSPLIT_INLINE const unsigned char* reprint_usual(const unsigned char* p, const unsigned char* end, char*& text)
{
    bool negative;
    const unsigned char* magnitude = digits::skip_sign(p, negative);
    if (const unsigned char* next = reprint_daq_exponential(magnitude, end, negative, text)) {
        return next != magnitude ? next : reprint_long(p, end, text);
    }
    if (const unsigned char* next = reprint_daq_fixed(magnitude, end, negative, text)) return next;
    digits::number n;
    const unsigned char* next = digits::scan_unsigned(magnitude, end, negative, n);
    if (__builtin_expect(next == nullptr, 0)) return reprint_long(p, end, text);
    char* printed = digits::reprint_usual_digits(text, n.negative, n.digits, n.fraction_digits, n.exponent);
    // Ties go by the rule; they are few.
    if (__builtin_expect(printed == nullptr, 0)) {
        printed = text + format_value(scaled_value(n.negative, n.digits, n.exponent - n.fraction_digits), text);
    }
    text = printed;
    return next;
}

// The same for a pair of values straight from a stream's held characters,
// for loops that copy many pairs without the stream's bookkeeping per
// value: `p` and `end` lie within the held text of a good stream. Prints
// the first value, `between` and the second at `text`, which has room for
// 2 * VALUE_TEXT_ROOM + 1. Gives the end of the second number and the end
// of what was printed; a null `read`, with nothing printed, where either
// number may go on past `end`, or its printed form is not fixed by its
// digits and it is not of the usual shape (up to 8 whole, 10 fraction and 3
// exponent digits), whose ties the rule settles here.
struct reprinted {
    const unsigned char* read;
    char* printed;
};
DAQSPLIT_INLINE reprinted reprint_held_pair(const unsigned char* p, const unsigned char* end, char between, char* text)
{
    p = reprint_usual(p, end, text);
    if (p == nullptr) return {nullptr, text};
    *text++ = between;
    p = reprint_usual(p, end, text);
    return {p, text};
}

}  // namespace daqsplit
