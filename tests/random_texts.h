// Number texts for the tests that compare the fast paths with the literal
// rules on many generated values.
#pragma once

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

// The long runs of those tests are built with -DDAQSPLIT_LONG_TESTS=ON.
#ifndef DAQSPLIT_TEST_SCALE
#define DAQSPLIT_TEST_SCALE 1
#endif

namespace daqsplit {

constexpr int TEST_SCALE = DAQSPLIT_TEST_SCALE;

// Any well-formed number: up to 40 digits with or without a point and a
// sign, mostly with an exponent, now and then far out of range.
inline std::string random_number_text(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> digit('0', '9');
    int length = std::uniform_int_distribution<int>(1, 40)(rng) % 3 == 0 ? std::uniform_int_distribution<int>(1, 40)(rng)
                                                                         : std::uniform_int_distribution<int>(1, 17)(rng);
    std::string text;
    switch (rng() % 3) {
    case 0: text += '-'; break;
    case 1: text += '+'; break;
    default: break;
    }
    int point = static_cast<int>(rng() % static_cast<unsigned>(length + 2)) - 1;
    for (int i = 0; i < length; ++i) {
        if (i == point) text += '.';
        text += static_cast<char>(digit(rng));
    }
    if (rng() % 4 != 0) {
        int exponent = std::uniform_int_distribution<int>(-360, 330)(rng);
        if (rng() % 8 == 0) exponent = std::uniform_int_distribution<int>(-700, 700)(rng);
        text += (rng() & 1) ? 'e' : 'E';
        text += std::to_string(exponent);
    }
    return text;
}

// A measured value, of either sign and from 10^-12 to 10^4, in one of
// `forms`; one time in 16 six digits instead, then one of `tails` and an
// exponent: a tie between two 6-digit results, or close to one.
template <size_t F, size_t T>
inline std::string measured_number_text(std::mt19937_64& rng, const char* const (&forms)[F],
                                        const char* const (&tails)[T])
{
    double magnitude = std::uniform_real_distribution<double>(-12, 4)(rng);
    double v = std::pow(10.0, magnitude) * ((rng() & 1) ? -1 : 1);
    char text[64];
    if (rng() % 16 == 0) {
        std::snprintf(text, sizeof text, "%d.%05d%sE%+03d", static_cast<int>(rng() % 9 + 1),
                      static_cast<int>(rng() % 100000), tails[rng() % T], static_cast<int>(rng() % 21) - 10);
    } else {
        std::snprintf(text, sizeof text, forms[rng() % F], v);
    }
    return text;
}

// A value in a form a DAQ writes (-1.500000E+01, 2.3456789E-09, 0.125,
// 12), a tie now and then.
inline std::string daq_number_text(std::mt19937_64& rng)
{
    static const char* const forms[] = {"%.3f", "%g", "%.6E", "%.7E"};
    static const char* const ties[] = {"5", "50"};
    return measured_number_text(rng, forms, ties);
}

// A value in a form other programs write: an instrument's export
// (+1.234567E-09), fixed with many decimals (0.000012345), numpy's
// 1.234567890123456789e-05, the shortest round trip; now and then one whose
// digits after the sixth lie within 10^-14 of a half.
inline std::string other_program_number_text(std::mt19937_64& rng)
{
    static const char* const forms[] = {"%+.6E", "%.9f", "%.18e", "%.17g"};
    static const char* const near_ties[] = {"50000000000000", "500000000000001", "49999999999999",
                                            "499999999999991"};
    return measured_number_text(rng, forms, near_ties);
}

}  // namespace daqsplit
