// Powers of ten for the two number rules and their fast paths, each built
// once.
#pragma once

#include <cstdint>

namespace daqsplit {

// The largest |N| for which reading builds 10^|N|; larger scales saturate.
constexpr int READ_POWER_MAX = 308;
// Printing scales every double into [10^5, 10^6): the smallest subnormal
// needs 10^329, and 10^330 when its exponent is first estimated one low.
// The table is written in rows of ten, up to 10^339.
constexpr int PRINT_POWER_MAX = 339;

// 10^n for reading, 0 <= n <= READ_POWER_MAX: built by squaring, every
// product formed in extended precision and rounded to double.
struct read_powers {
    double power[READ_POWER_MAX + 1];
};
extern const read_powers READ_POWERS;
inline double read_power_of_ten(int n) { return READ_POWERS.power[n]; }

// 10^n for printing, 0 <= n <= PRINT_POWER_MAX: the extended value nearest
// to 10^n (exact up to 10^27).
extern const long double PRINT_POWERS[PRINT_POWER_MAX + 1];

// 10^n as doubles while they are exact: loading one is much cheaper than
// loading an extended value, and a product with it is the same.
constexpr int EXACT_DOUBLE_POWER_MAX = 22;
inline constexpr double EXACT_DOUBLE_POWERS[EXACT_DOUBLE_POWER_MAX + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

inline long double print_power_of_ten(int n)
{
    return n <= EXACT_DOUBLE_POWER_MAX ? EXACT_DOUBLE_POWERS[n] : PRINT_POWERS[n];
}

// 10^n as integers, 0 <= n <= 19, for the digit scans.
inline constexpr std::uint64_t POWERS_OF_TEN_INT[] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    10000000000,
    100000000000,
    1000000000000,
    10000000000000,
    100000000000000,
    1000000000000000,
    10000000000000000,
    100000000000000000,
    1000000000000000000,
    10000000000000000000u,
};

}  // namespace daqsplit
