/*
 * Fills two tables of powers of ten that are not interchangeable: one computed by squaring, with
 * its accumulated rounding, the other taken from correctly rounded literals.
 */
#include "value_text/powers_of_ten.h"

namespace daqsplit {
namespace {

// Rounded to double after every product: the reading rule depends on it.
double power_by_squaring(int n)
{
    double power = 1;
    double base = 10;
    // For n = 5, binary 101, power takes 10, skips 100, then takes 10^4.
    for (unsigned bits = static_cast<unsigned>(n); bits != 0; bits >>= 1) {
        if (bits & 1) power = static_cast<double>(static_cast<long double>(power) * base);
        // Skipped after the top bit: for n = 308 base stops at 10^256, as 10^512 exceeds a double.
        if (bits > 1) base = static_cast<double>(static_cast<long double>(base) * base);
    }
    return power;
}

}  // namespace

const read_powers READ_POWERS = [] {
    read_powers powers{};
    for (int n = 0; n <= READ_POWER_MAX; ++n) powers.power[n] = power_by_squaring(n);
    return powers;
}();

// The compiler rounds each decimal literal to the nearest extended value.
#define ROW(h)                                                                         \
    1e##h##0L, 1e##h##1L, 1e##h##2L, 1e##h##3L, 1e##h##4L, 1e##h##5L, 1e##h##6L, \
        1e##h##7L, 1e##h##8L, 1e##h##9L
// ROW(02) pastes 1e020L to 1e029L, so entry n holds 10^n only while the rows stay in order; a
// dropped row would leave zeros at the end.
const long double PRINT_POWERS[PRINT_POWER_MAX + 1] = {
    ROW(00),
    ROW(01),
    ROW(02),
    ROW(03),
    ROW(04),
    ROW(05),
    ROW(06),
    ROW(07),
    ROW(08),
    ROW(09),
    ROW(10),
    ROW(11),
    ROW(12),
    ROW(13),
    ROW(14),
    ROW(15),
    ROW(16),
    ROW(17),
    ROW(18),
    ROW(19),
    ROW(20),
    ROW(21),
    ROW(22),
    ROW(23),
    ROW(24),
    ROW(25),
    ROW(26),
    ROW(27),
    ROW(28),
    ROW(29),
    ROW(30),
    ROW(31),
    ROW(32),
    ROW(33),
};
#undef ROW

}  // namespace daqsplit
