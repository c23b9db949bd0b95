// Digits eight characters at a time, for the number scans.
#pragma once

#include <cstdint>

namespace daqsplit {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight characters are read as a little-endian word");

inline constexpr std::uint64_t POWERS_OF_TEN_INT[] = {1,          10,          100,          1000,
                                                      10000,      100000,      1000000,      10000000,
                                                      100000000,  1000000000,  10000000000};

// Below this, eight more digits keep the gathered number below 2^53.
inline constexpr std::uint64_t BLOCK_GATHER_LIMIT = (std::uint64_t{1} << 53) / 100000000;

// How many of the eight characters in `word`, first character lowest, are
// digits before the first that is not. A byte below '0' borrows into its
// top bit when '0' is subtracted, one above '9' carries into it when 0x46 is
// added; digits before it do neither, so the lowest flagged byte is exact.
inline int leading_digits(std::uint64_t word)
{
    std::uint64_t flags = ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
    return flags == 0 ? 8 : __builtin_ctzll(flags) / 8;
}

// The value of the first `n` (1 to 8) digit characters of `word`.
inline std::uint64_t block_value(std::uint64_t word, int n)
{
    // Moved up so that the missing digits become leading zeros.
    std::uint64_t digits = (word - 0x3030303030303030) << (8 * (8 - n));
    digits = digits * 10 + (digits >> 8);
    return (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

}  // namespace daqsplit
