// Powers of ten for the two number rules, each built once.
#pragma once

namespace daqsplit {

// The largest |N| for which reading builds 10^|N|; larger scales saturate.
constexpr int READ_POWER_MAX = 308;
// Printing scales every double into [10^5, 10^6); 10^330 covers the smallest
// subnormal with room for one adjustment.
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
inline long double print_power_of_ten(int n) { return PRINT_POWERS[n]; }

}  // namespace daqsplit
