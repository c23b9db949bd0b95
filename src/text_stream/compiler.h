// What the number paths ask of the compiler: inlining where it matters,
// and its bit operations, which a 32-bit target does in two 32-bit steps
// where the compiler would call a library function.
#pragma once

#include <cstdint>

// For the small steps of the number paths, inlined into one another so that
// a text's position stays in a register.
#define DAQSPLIT_INLINE inline __attribute__((always_inline))

namespace daqsplit {

// Whether the target's general registers hold 32 bits, so that 64-bit
// integer steps cost pairs of instructions.
constexpr bool NARROW_REGISTERS = sizeof(void*) == 4;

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
