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

// A value in a form a DAQ writes (-1.500000E+01, 2.3456789E-09, 0.125,
// 12), a tie between two 6-digit results now and then.
inline std::string daq_number_text(std::mt19937_64& rng)
{
    static const char* const forms[] = {"%.3f", "%g", "%.6E", "%.7E"};
    double magnitude = std::uniform_real_distribution<double>(-12, 4)(rng);
    double v = std::pow(10.0, magnitude) * ((rng() & 1) ? -1 : 1);
    char text[48];
    if (rng() % 16 == 0) {
        std::snprintf(text, sizeof text, "%d.%05d5%sE%+03d", static_cast<int>(rng() % 9 + 1),
                      static_cast<int>(rng() % 100000), (rng() & 1) ? "0" : "", static_cast<int>(rng() % 21) - 10);
    } else {
        std::snprintf(text, sizeof text, forms[rng() % 4], v);
    }
    return text;
}

// A value in a form other programs write: an instrument's export
// (+1.234567E-09), fixed with many decimals (0.000012345), numpy's
// 1.234567890123456789e-05, the shortest round trip; now and then one whose
// digits after the sixth lie within 10^-14 of a half.
inline std::string other_program_number_text(std::mt19937_64& rng)
{
    static const char* const forms[] = {"%+.6E", "%.9f", "%.18e", "%.17g"};
    double magnitude = std::uniform_real_distribution<double>(-12, 4)(rng);
    double v = std::pow(10.0, magnitude) * ((rng() & 1) ? -1 : 1);
    char text[64];
    if (rng() % 16 == 0) {
        std::snprintf(text, sizeof text, "%d.%05d%s%se%+03d", static_cast<int>(rng() % 9 + 1),
                      static_cast<int>(rng() % 100000), (rng() & 1) ? "50000000000000" : "49999999999999",
                      (rng() & 1) ? "1" : "", static_cast<int>(rng() % 21) - 10);
    } else {
        std::snprintf(text, sizeof text, forms[rng() % 4], v);
    }
    return text;
}

}  // namespace daqsplit
