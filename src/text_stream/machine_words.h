// Text read and written eight characters at a time, as one machine word.
#pragma once

#include <cstdint>
#include <cstring>

#include "text_stream/compiler.h"

namespace daqsplit {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first character is its lowest byte");

// The eight characters at `p`, first character lowest.
DAQSPLIT_INLINE std::uint64_t load_word(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

DAQSPLIT_INLINE void store_word(char* out, std::uint64_t word) { std::memcpy(out, &word, sizeof word); }

// Eight '0' characters.
inline constexpr std::uint64_t ZERO_CHARACTERS = 0x3030303030303030;

// The bytes of a word's first `n` characters, 0 <= n <= 8.
DAQSPLIT_INLINE std::uint64_t first_characters(int n)
{
    return n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

}  // namespace daqsplit
