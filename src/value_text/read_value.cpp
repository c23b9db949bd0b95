#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#include "text_stream/text_input.h"
#include "value_text/powers_of_ten.h"
#include "value_text/printed_digits.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight characters are read as a little-endian word");

constexpr std::uint64_t POWERS_OF_TEN_INT[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000,
};

// Below this, eight more digits keep the gathered number below 2^53.
constexpr std::uint64_t BLOCK_GATHER_LIMIT = (std::uint64_t{1} << 53) / 100000000;

// How many of the eight characters in `word`, first character lowest, are
// digits before the first that is not. A byte below '0' borrows into its
// top bit when '0' is subtracted, one above '9' carries into it when 0x46 is
// added; digits before it do neither, so the lowest flagged byte is exact.
int leading_digits(std::uint64_t word)
{
    std::uint64_t flags = ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
    return flags == 0 ? 8 : __builtin_ctzll(flags) / 8;
}

// The value of the first `n` (1 to 8) digit characters of `word`.
std::uint64_t block_value(std::uint64_t word, int n)
{
    // Moved up so that the missing digits become leading zeros.
    std::uint64_t digits = (word - 0x3030303030303030) << (8 * (8 - n));
    digits = digits * 10 + (digits >> 8);
    return (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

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

    // Several digits at once, worth `block`; `scale` is 10 to the number
    // of them. The caller keeps the sum below 2^53.
    void gather_block(std::uint64_t block, std::uint64_t scale)
    {
        seen = true;
        exact = exact * scale + block;
    }

    // A double's value; an integer below 2^53 converts to extended directly.
    long double value() const
    {
        return is_wide ? static_cast<long double>(wide) : static_cast<long double>(static_cast<std::int64_t>(exact));
    }
};

// Inlined into one another, so that a cursor lives in registers.
#define INLINE_ALWAYS inline __attribute__((always_inline))

// The number grammar is written once over a cursor: one that reads the
// characters the stream already holds, and one over the stream itself for a
// number that straddles two blocks. The held characters end in a zero byte,
// which no part of a number matches: every scan stops there unchecked, and
// one that stopped there ran out.
struct held_cursor {
    const unsigned char* next;
    const unsigned char* end;

    int peek() { return *next; }
    void take() { ++next; }
    bool ran_out() const { return next == end; }
};

struct stream_cursor {
    text_input& in;

    int peek() { return in.peek(); }
    void take() { in.take(); }
};

// Up to eight fraction digits a step; what remains goes digit by digit.
// Eight bytes are readable from any held character on, and the zero byte at
// the end stops the digits.
INLINE_ALWAYS void gather_digit_blocks(held_cursor& cursor, digit_string& digits)
{
    while (!digits.is_wide && digits.exact < BLOCK_GATHER_LIMIT) {
        std::uint64_t word;
        std::memcpy(&word, cursor.next, sizeof word);
        int n = leading_digits(word);
        if (n == 0) return;
        digits.gather_block(block_value(word, n), POWERS_OF_TEN_INT[n]);
        digits.fraction_digits += n;
        cursor.next += n;
        if (n < 8) return;
    }
}

void gather_digit_blocks(stream_cursor&, digit_string&) {}

template <class Cursor>
INLINE_ALWAYS void gather_digits(Cursor& cursor, digit_string& digits, bool fraction)
{
    // A measured value's whole part is mostly a digit or two, too short to
    // gain from blocks; its fraction is where they pay.
    if (fraction) gather_digit_blocks(cursor, digits);
    for (int c = cursor.peek(); is_digit(c); c = cursor.peek()) {
        cursor.take();
        digits.gather(c);
        if (fraction) ++digits.fraction_digits;
    }
}

// Reads the exponent after its letter; false when no exponent digit stands.
template <class Cursor>
INLINE_ALWAYS bool read_exponent(Cursor& cursor, std::int64_t& exponent)
{
    int c = cursor.peek();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        cursor.take();
        c = cursor.peek();
    }
    if (!is_digit(c)) return false;
    std::int64_t magnitude = 0;
    for (; is_digit(c); c = cursor.peek()) {
        cursor.take();
        if (magnitude < EXPONENT_BOUND) magnitude = magnitude * 10 + (c - '0');
    }
    exponent = negative ? -magnitude : magnitude;
    return true;
}

struct number_text {
    bool negative = false;
    digit_string digits;
    std::int64_t exponent = 0;
};

enum class scanned { number, no_number, only_white_space };

// White space, then a sign, digits with at most one point among them and
// an exponent. `no_number` when no number stands there or its exponent has
// no digits; what was taken stays taken and the character that stopped the
// scan stays unread.
template <class Cursor>
INLINE_ALWAYS scanned scan_number(Cursor& cursor, number_text& number)
{
    int c = cursor.peek();
    while (is_white_space(c)) {
        cursor.take();
        c = cursor.peek();
    }
    if (c == text_input::END) return scanned::only_white_space;
    if (c == '+' || c == '-') {
        number.negative = c == '-';
        cursor.take();
    }
    gather_digits(cursor, number.digits, false);
    if (cursor.peek() == '.') {
        cursor.take();
        gather_digits(cursor, number.digits, true);
    }
    if (!number.digits.seen) return scanned::no_number;
    c = cursor.peek();
    if (c != 'e' && c != 'E') return scanned::number;
    cursor.take();
    return read_exponent(cursor, number.exponent) ? scanned::number : scanned::no_number;
}

// The usual shape of a measured value, read with the least bookkeeping:
// up to 8 whole digits, up to 7 fraction digits, up to 3 exponent digits.
// Every step is exact there, so the result is scan_number's; false, with
// nothing taken, for anything else, which scan_number then reads.
INLINE_ALWAYS bool scan_plain(held_cursor& cursor, number_text& number)
{
    const unsigned char* p = cursor.next;
    while (is_white_space(*p)) ++p;
    bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    const unsigned char* whole = p;
    std::uint64_t a = 0;
    while (is_digit(*p)) a = a * 10 + static_cast<unsigned>(*p++ - '0');
    if (p - whole > 8) return false;
    bool seen = p != whole;
    int fraction = 0;
    if (*p == '.') {
        std::uint64_t word;
        std::memcpy(&word, ++p, sizeof word);
        fraction = leading_digits(word);
        if (fraction == 8) return false;
        if (fraction > 0) a = a * POWERS_OF_TEN_INT[fraction] + block_value(word, fraction);
        p += fraction;
        seen = seen || fraction > 0;
    }
    if (!seen) return false;
    std::int64_t exponent = 0;
    if ((*p | 0x20) == 'e') {
        const unsigned char* e = p + 1;
        bool exponent_negative = *e == '-';
        if (exponent_negative || *e == '+') ++e;
        if (!is_digit(*e)) return false;
        int magnitude = *e++ - '0';
        for (int more = 0; more < 2 && is_digit(*e); ++more) magnitude = magnitude * 10 + (*e++ - '0');
        if (is_digit(*e)) return false;
        exponent = exponent_negative ? -magnitude : magnitude;
        p = e;
    }
    if (p == cursor.end) return false;
    number.negative = negative;
    number.digits.seen = true;
    number.digits.exact = a;
    number.digits.fraction_digits = fraction;
    number.exponent = exponent;
    cursor.next = p;
    return true;
}

// The nearest extended value to 10^-154.
constexpr long double TINY_SCALE = 1e-154L;

// The digits A scaled by 10^n, unsigned: an extended value whose rounding
// to double is the result.
long double scale(long double a, std::int64_t n)
{
    constexpr long double INF = std::numeric_limits<long double>::infinity();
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

// Texts within these bounds are reprinted from their digits. Reading one by
// the rule lands within about 10^-15 of it, relatively: the powers of ten
// up to 10^230 that squaring builds are within 6.2 * 10^-16 of exact. A
// text of at most 10 significant digits that is not halfway between two
// 6-digit results lies at least 10^-10 of itself away from where the
// rounding to 6 digits changes, so the rule prints the text's own digits,
// rounded.
constexpr std::uint64_t SIGNIFICANT_BELOW = POWERS_OF_TEN_INT[10];  // at most 10 significant digits
constexpr std::int64_t EXPONENT_REACH = 200;              // the value's decimal exponent, either way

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

void read_value(text_input& in, double& value)
{
    if (!in.good()) {
        in.mark_failed();
        return;
    }
    // The stream's position is written back once: storing it per character
    // and reading it with the block end would stall store forwarding.
    number_text number;
    held_cursor held{in.held_begin(), in.held_end()};
    scanned found = scan_number(held, number);
    if (!held.ran_out()) {
        in.take_until(held.next);
    } else {
        number = number_text();
        stream_cursor stream{in};
        found = scan_number(stream, number);
    }
    switch (found) {
    case scanned::only_white_space:
        in.mark_ended();
        in.mark_failed();
        return;
    case scanned::no_number:
        value = 0;
        if (in.peek() == text_input::END) in.mark_ended();
        in.mark_failed();
        return;
    case scanned::number:
        break;
    }
    long double magnitude = scale(number.digits.value(), number.exponent - number.digits.fraction_digits);
    // Rounding to nearest is symmetric, so the sign may come first.
    value = static_cast<double>(number.negative ? -magnitude : magnitude);
}

namespace {

// The text of a number already scanned, taking it; 0, with nothing taken,
// where the rule alone decides.
INLINE_ALWAYS size_t reprint_number(text_input& in, const held_cursor& held, const number_text& number, char* text)
{
    std::uint64_t a = number.digits.exact;
    size_t length = 1;
    if (a == 0) {
        text[0] = '0';
    } else {
        if (a >= SIGNIFICANT_BELOW) return 0;
        int digits = decimal_digits(a);
        std::int64_t power = digits - 1 + number.exponent - number.digits.fraction_digits;
        if (power < -EXPONENT_REACH || power > EXPONENT_REACH) return 0;
        std::uint32_t m = six_of(a, digits);
        if (m == 0) return 0;
        if (m == 1000000) {
            m = 100000;
            ++power;
        }
        length = static_cast<size_t>(put_six_digits(text, number.negative, m, static_cast<int>(power)) - text);
    }
    in.take_until(held.next);
    return length;
}

// Apart from the usual shape's path, whose registers it would crowd.
__attribute__((noinline)) size_t reprint_other(text_input& in, char* text)
{
    number_text number;
    held_cursor held{in.held_begin(), in.held_end()};
    // A number that reaches the end of what is held may go on.
    if (scan_number(held, number) != scanned::number || held.ran_out() || number.digits.is_wide) return 0;
    return reprint_number(in, held, number, text);
}

}  // namespace

size_t reprint_value(text_input& in, char* text)
{
    if (!in.good()) return 0;
    number_text number;
    held_cursor held{in.held_begin(), in.held_end()};
    if (!scan_plain(held, number)) return reprint_other(in, text);
    return reprint_number(in, held, number, text);
}

}  // namespace daqsplit
