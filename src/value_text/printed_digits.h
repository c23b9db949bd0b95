// Printing from six significant digits already known. Inline, because the
// copying loops form two texts a line and a call apiece would cost more
// than some of the printing itself.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text_stream/machine_words.h"
#include "value_text/powers_of_ten.h"

namespace daqsplit {

// The significant digits of every printed value.
constexpr int PRINTED_DIGITS = 6;

namespace printing {

inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The six digits are kept as characters in the bytes of one word, first
// digit lowest, and reach the text by whole-word stores: building them in
// memory byte by byte and reading them back would stall store forwarding.
struct significant_digits {
    std::uint64_t characters;  // six digits, then two '0's
    int count;                 // without trailing zeros; at least 1
    int exponent;              // power of ten of the first digit
};

// The three digits of every n below 1000, one a byte, first digit lowest.
struct three_digit_table {
    std::uint32_t digits[1000];
};
constexpr three_digit_table make_three_digit_table()
{
    three_digit_table table{};
    for (std::uint32_t n = 0; n < 1000; ++n) table.digits[n] = n / 100 | (n / 10 % 10) << 8 | (n % 10) << 16;
    return table;
}
inline constexpr three_digit_table THREE_DIGITS = make_three_digit_table();

// The six digits of m, first digit lowest, one a byte. With wide registers
// m is split into halves of 2 and 4 digits, then into pairs, then into
// digits, each split a multiplication by a reciprocal that is exact in this
// range; the split leaves the first digit highest, hence the byte swap.
DAQSPLIT_INLINE std::uint64_t digit_bytes(std::uint32_t m)
{
    if constexpr (NARROW_REGISTERS) {
        // Where 64-bit products cost several instructions each: two
        // lookups, split by a division by a constant (a multiplication).
        std::uint32_t high = m / 1000;
        return THREE_DIGITS.digits[high] | std::uint64_t{THREE_DIGITS.digits[m - high * 1000]} << 24;
    }
    std::uint64_t x = m + ((std::uint64_t{1} << 32) - 10000) * ((std::uint64_t{m} * 0x68db8bb) >> 40);
    x += ((std::uint64_t{1} << 16) - 100) * (((x * 0x147b) >> 19) & 0x7f0000007f);
    x += ((std::uint64_t{1} << 8) - 10) * (((x * 0x67) >> 10) & 0xf000f000f000f);
    return __builtin_bswap64(x) >> 16;
}

DAQSPLIT_INLINE significant_digits digits_of(std::uint32_t m, int exponent)
{
    std::uint64_t digits = digit_bytes(m);
    significant_digits d;
    d.characters = digits | ZERO_CHARACTERS;
    // Trailing zero digits are zero bytes at the top; the first digit is
    // never zero.
    d.count = ((63 ^ leading_zeros(digits)) >> 3) + 1;
    d.exponent = exponent;
    return d;
}

// A '-' before a negative value; stored either way, without a branch.
DAQSPLIT_INLINE char* put_sign(char* out, bool negative)
{
    *out = '-';
    return out + negative;
}

// Fixed notation for exponents in [-4, 6), e.g. 0.0001 instead of 1e-04.
DAQSPLIT_INLINE bool use_fixed(int exponent) { return exponent >= -4 && exponent < PRINTED_DIGITS; }

// Every store below writes a whole word whatever the digits it needs, and
// the text then ends where the digits do; the caller's room covers the rest.
DAQSPLIT_INLINE char* put_fixed(char* out, const significant_digits& d)
{
    if (d.exponent < 0) {
        std::memcpy(out, "0.000000", 8);
        char* digits = out + 1 - d.exponent;
        store_word(digits, d.characters);
        return digits + d.count;
    }
    // The point and the digits after it are stored even for a whole
    // number, which then ends before them: no branch on the digits.
    int whole = d.exponent + 1;
    store_word(out, d.characters);
    out[whole] = '.';
    store_word(out + whole + 1, d.characters >> (8 * whole));
    return out + (d.count <= whole ? whole : d.count + 1);
}

// The digits of exponential notation: the first, and a point before the
// others where there are any.
DAQSPLIT_INLINE char* put_mantissa(char* out, const significant_digits& d)
{
    out[0] = static_cast<char>(d.characters);
    out[1] = '.';
    store_word(out + 2, d.characters >> 8);
    return out + (d.count > 1 ? d.count + 1 : 1);
}

DAQSPLIT_INLINE char* put_exponential(char* out, const significant_digits& d)
{
    out = put_mantissa(out, d);
    out[0] = 'e';
    out[1] = d.exponent < 0 ? '-' : '+';
    unsigned e = static_cast<unsigned>(std::abs(d.exponent));
    if (e < 100) {
        std::memcpy(out + 2, DIGIT_PAIRS + 2 * e, 2);
        return out + 4;
    }
    out[2] = static_cast<char>('0' + e / 100);
    std::memcpy(out + 3, DIGIT_PAIRS + 2 * (e % 100), 2);
    return out + 5;
}

}  // namespace printing

// The printed text of a nonzero value, of the sign `negative`, whose six
// significant digits are m (100000 to 999999, or 1000000 where rounding
// carried into a seventh digit) and whose first digit stands for
// 10^exponent. `out` has room for VALUE_TEXT_ROOM; returns the text's end.
DAQSPLIT_INLINE char* put_six_digits(char* out, bool negative, std::uint32_t m, int exponent)
{
    if (m == POWERS_OF_TEN_INT[PRINTED_DIGITS]) {
        m = POWERS_OF_TEN_INT[PRINTED_DIGITS - 1];
        ++exponent;
    }
    out = printing::put_sign(out, negative);
    printing::significant_digits d = printing::digits_of(m, exponent);
    return printing::use_fixed(d.exponent) ? printing::put_fixed(out, d) : printing::put_exponential(out, d);
}

}  // namespace daqsplit
