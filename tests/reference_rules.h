// The number rules written out literally and slowly, as the yardstick for
// the fast code: every step as the rules state it, with no table, no
// integer shortcut and no shared code with the library.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace reference {

inline double power_by_squaring(std::int64_t n)
{
    double p = 1;
    double b = 10;
    for (std::uint64_t bits = static_cast<std::uint64_t>(n); bits != 0; bits >>= 1) {
        if (bits & 1) p = static_cast<double>(static_cast<long double>(p) * static_cast<long double>(b));
        if (bits >> 1) b = static_cast<double>(static_cast<long double>(b) * static_cast<long double>(b));
    }
    return p;
}

// The value of a digit string (point removed) scaled by 10^n, unsigned.
inline double scaled_digits(const std::string& digits, std::int64_t n)
{
    double a = 0;
    for (char c : digits) {
        a = static_cast<double>(static_cast<long double>(a) * 10.0L + static_cast<long double>(c - '0'));
    }
    if (n <= -307) {
        a = static_cast<double>(static_cast<long double>(a) * 1e-154L);
        n += 154;
        if (n < -307) return 0;
    }
    if (n > 308) return a != 0 ? std::numeric_limits<double>::infinity() : 0;
    double p = power_by_squaring(n < 0 ? -n : n);
    if (n == 0) return a;
    if (n < 0) return static_cast<double>(static_cast<long double>(a) / static_cast<long double>(p));
    long double r = static_cast<long double>(a) * static_cast<long double>(p);
    if (r > static_cast<long double>(DBL_MAX)) return std::numeric_limits<double>::infinity();
    return static_cast<double>(r);
}

// Reads a whole text that is known to be a well-formed number.
inline double read(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    std::string digits;
    std::int64_t fraction = 0;
    bool in_fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            in_fraction = true;
            continue;
        }
        digits += text[i];
        if (in_fraction) ++fraction;
    }
    std::int64_t exponent = i < text.size() ? std::strtoll(text.c_str() + i + 1, nullptr, 10) : 0;
    double r = scaled_digits(digits, exponent - fraction);
    return negative ? -r : r;
}

// The nearest extended value to 10^k, by the C library's own conversion.
inline long double power_nearest(int k)
{
    return std::strtold(("1e" + std::to_string(k)).c_str(), nullptr);
}

inline std::string print(double v)
{
    if (std::isinf(v)) return v < 0 ? "-INF" : "+INF";
    if (std::isnan(v)) return std::signbit(v) ? "-NAN" : "+NAN";
    if (v == 0) return "0";
    std::string sign = v < 0 ? "-" : "";
    double x = std::fabs(v);
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.40e", x);
    int e = std::atoi(std::strchr(exact, 'e') + 1);
    auto scale = [x](int e) {
        int k = 5 - e;
        return k >= 0 ? static_cast<long double>(x) * power_nearest(k) : static_cast<long double>(x) / power_nearest(-k);
    };
    long double s = scale(e);
    if (s < 1e5L) s = scale(--e);
    else if (s >= 1e6L) s = scale(++e);
    long m = static_cast<long>(std::rintl(s));
    if (m >= 1000000) {
        m = 100000;
        ++e;
    }
    std::string d = std::to_string(m);
    while (d.back() == '0') d.pop_back();
    std::string text;
    if (e >= -4 && e <= 5) {
        if (e < 0) {
            text = "0." + std::string(static_cast<size_t>(-e - 1), '0') + d;
        } else {
            std::string whole = std::to_string(m).substr(0, static_cast<size_t>(e + 1));
            text = whole;
            if (d.size() > whole.size()) text += "." + d.substr(whole.size());
        }
    } else {
        text = d.substr(0, 1);
        if (d.size() > 1) text += "." + d.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", e < 0 ? '-' : '+', std::abs(e));
        text += tail;
    }
    return sign + text;
}

}  // namespace reference
