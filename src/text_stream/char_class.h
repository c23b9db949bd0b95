// The classes of characters that every reader of measurement text goes by:
// the stream, the section copy, the number paths and the workers. Each
// class is written once here; a test compares the wider, eight-at-a-time
// forms with the plain ones on every byte value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text_stream/machine_words.h"

namespace daqsplit {

DAQSPLIT_INLINE bool is_digit(int c) { return c >= '0' && c <= '9'; }

DAQSPLIT_INLINE bool is_ascii_letter(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The letter of a number's exponent, in either case.
DAQSPLIT_INLINE bool is_exponent_letter(int c) { return c == 'e' || c == 'E'; }

// A letter A to Z as its small letter; every other character as it is.
inline char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `a` and `b` are the same but for the case of letters A to Z.
inline bool same_but_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower_case(a[i]) != lower_case(b[i])) return false;
    }
    return true;
}

// White space: tab, line feed, vertical tab, form feed, carriage return and
// blank (codes 9 to 13 and 32), what reading skips before a word or a value.
DAQSPLIT_INLINE bool is_white_space(int c)
{
    // One bit per code up to the blank: fewer tests than the six codes.
    constexpr std::uint64_t WHITE_SPACE = (std::uint64_t{1} << ' ') | (std::uint64_t{0x1f} << 9);
    return static_cast<unsigned>(c) <= ' ' && ((WHITE_SPACE >> c) & 1) != 0;
}

// A byte above 127: part of a character beyond ASCII, in whatever encoding.
DAQSPLIT_INLINE bool is_beyond_ascii(int c) { return c >= 128; }

// The most bytes one character of UTF-8 takes.
constexpr size_t MAX_CHARACTER_BYTES = 4;

// What the marker search passes over between tokens: codes 0 to 32 and 128
// to 255.
DAQSPLIT_INLINE bool is_separator(int c) { return static_cast<unsigned>(c) <= ' ' || is_beyond_ascii(c); }

// Inside a section a zero byte is no separator: a crash or a power loss
// leaves blocks of them, which would part a number in two.
DAQSPLIT_INLINE bool is_section_separator(int c) { return static_cast<unsigned>(c - 1) < ' ' || is_beyond_ascii(c); }

// Whether a number begins at the character `at(0)`: a digit, or a sign
// and/or a point and then a digit. `at(i)` gives the code of the character
// i places on; it is asked in order and never past one that does not fit.
template <class At>
DAQSPLIT_INLINE bool begins_number(At at)
{
    size_t i = 0;
    int c = at(i);
    if (c == '+' || c == '-') c = at(++i);
    if (c == '.') c = at(++i);
    return is_digit(c);
}

// The same in text that ends in a zero byte, which ends every number.
DAQSPLIT_INLINE bool begins_number(const unsigned char* p)
{
    return begins_number([p](size_t i) { return static_cast<int>(p[i]); });
}

// The same at the start of `text`.
inline bool begins_number(std::string_view text)
{
    return begins_number([text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; });
}

// The end of the separators from `p` on, up to `end`.
inline const unsigned char* separators_end(const unsigned char* p, const unsigned char* end)
{
    while (p < end && is_separator(*p)) ++p;
    return p;
}

// The end of a section's separators from `p` on, up to `end` or a zero byte.
inline const unsigned char* section_separators_end(const unsigned char* p, const unsigned char* end)
{
    while (p < end && is_section_separator(*p)) ++p;
    return p;
}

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

}  // namespace daqsplit
