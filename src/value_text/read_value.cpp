#include <cstdint>

#include "text_stream/text_input.h"
#include "value_text/digit_reprint.h"
#include "value_text/powers_of_ten.h"
#include "value_text/reading_rule.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

using digits::block_value;

// Below this, eight more digits keep the gathered number below 2^53.
constexpr std::uint64_t BLOCK_GATHER_LIMIT = (std::uint64_t{1} << 53) / 100000000;

// While the gathered digits stay below 2^53, every extended step
// A * 10 + digit is exact, so integer arithmetic gives the same double.
constexpr std::uint64_t EXACT_GATHER_LIMIT = ((std::uint64_t{1} << 53) - 9) / 10;

// Exponent digits beyond this change no result: every scale past
// +-(308 + 154) already saturates, whatever the fraction digits. The
// exponent is held at this bound, so that no run of exponent digits, however
// long, can overflow it.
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

// The general number grammar is written once over a cursor: one that
// reads the characters the stream already holds, and one over the stream
// itself for a number that straddles two blocks. (The usual shape also has
// a faster grammar of its own, in digit_reprint.h.) The held characters end
// in a zero byte, which no part of a number matches: every scan stops there
// unchecked, and one that stopped there ran out.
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
// The word is loaded from a held character or the zero byte at the end,
// which stops the digits.
static_assert(HELD_READABLE >= sizeof(std::uint64_t), "fraction digits are gathered a word at a time");
DAQSPLIT_INLINE void gather_digit_blocks(held_cursor& cursor, digit_string& digits)
{
    while (!digits.is_wide && digits.exact < BLOCK_GATHER_LIMIT) {
        std::uint64_t word = load_word(cursor.next);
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
DAQSPLIT_INLINE void gather_digits(Cursor& cursor, digit_string& digits, bool fraction)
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
DAQSPLIT_INLINE bool read_exponent(Cursor& cursor, std::int64_t& exponent)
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
DAQSPLIT_INLINE scanned scan_number(Cursor& cursor, number_text& number)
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
    if (!is_exponent_letter(c)) return scanned::number;
    cursor.take();
    return read_exponent(cursor, number.exponent) ? scanned::number : scanned::no_number;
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
    value = scaled_value(number.negative, number.digits.value(), number.exponent - number.digits.fraction_digits);
}

namespace {

// The shapes beyond the usual one, apart from its path, whose registers
// they would crowd.
__attribute__((noinline)) size_t reprint_other(text_input& in, char* text)
{
    number_text number;
    held_cursor held{in.held_begin(), in.held_end()};
    // A number that reaches the end of what is held may go on.
    if (scan_number(held, number) != scanned::number || held.ran_out()) return 0;
    in.take_until(held.next);
    const digit_string& digits = number.digits;
    char* end = digits.is_wide ? nullptr
                               : digits::reprint_usual_digits(text, number.negative, digits.exact,
                                                             digits.fraction_digits, number.exponent);
    if (end != nullptr) return static_cast<size_t>(end - text);
    return format_value(scaled_value(number.negative, digits.value(), number.exponent - digits.fraction_digits),
                        text);
}

}  // namespace

size_t reprint_value(text_input& in, char* text)
{
    if (!in.good()) return 0;
    char* end = text;
    const unsigned char* next = reprint_usual(in.held_begin(), in.held_end(), end);
    if (next == nullptr) return reprint_other(in, text);
    in.take_until(next);
    return static_cast<size_t>(end - text);
}

}  // namespace daqsplit
