// Text read and written eight characters at a time, and the compiler's bit
// operations that go with it. A 32-bit target counts bits in two 32-bit
// steps, where the compiler would call a library function.
#pragma once

#include <cstdint>
#include <cstring>

// For the small steps of the number paths, inlined into one another so that
// a text's position stays in a register.
#define DAQSPLIT_INLINE inline __attribute__((always_inline))

namespace daqsplit {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first character is its lowest byte");

// Whether the target's general registers hold 32 bits, so that 64-bit
// integer steps cost pairs of instructions.
constexpr bool NARROW_REGISTERS = sizeof(void*) == 4;

// The eight characters at `p`, first character lowest.
DAQSPLIT_INLINE std::uint64_t load_word(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

DAQSPLIT_INLINE void store_word(char* out, std::uint64_t word) { std::memcpy(out, &word, sizeof word); }

// The zero bits below the lowest set one; `x` is not zero.
inline int trailing_zeros(std::uint64_t x)
{
    if (NARROW_REGISTERS) {
        auto low = static_cast<std::uint32_t>(x);
        return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<std::uint32_t>(x >> 32));
    }
    return __builtin_ctzll(x);
}

// The zero bits above the highest set one; `x` is not zero.
inline int leading_zeros(std::uint64_t x)
{
    if (NARROW_REGISTERS) {
        auto high = static_cast<std::uint32_t>(x >> 32);
        return high != 0 ? __builtin_clz(high) : 32 + __builtin_clz(static_cast<std::uint32_t>(x));
    }
    return __builtin_clzll(x);
}

}  // namespace daqsplit
