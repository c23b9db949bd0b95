// The grammar of a printed value, for checking the printer from outside.
#pragma once

#include <cstddef>
#include <string_view>

#include "text_stream/char_class.h"

namespace daqsplit {

// "+INF", "-INF", "0", or an optional "-" and then 6 significant digits at
// most, either fixed ("123.456", "0.000123") or exponential ("1.5e+10",
// "4.94066e-324"), without trailing zeros after a point.
inline bool is_printed_form(std::string_view text)
{
    if (text == "+INF" || text == "-INF" || text == "0") return true;
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    size_t exponent_at = text.find('e');
    std::string_view mantissa = text.substr(0, exponent_at);
    if (mantissa.empty() || mantissa.back() == '.') return false;
    size_t point = mantissa.find('.');
    int significant = 0;
    bool leading = true;
    for (size_t i = 0; i < mantissa.size(); ++i) {
        if (i == point) continue;
        if (!is_digit(mantissa[i])) return false;
        if (mantissa[i] != '0') leading = false;
        if (!leading) ++significant;
    }
    if (significant == 0 || significant > 6) return false;
    if (point != std::string_view::npos && mantissa.back() == '0') return false;
    if (exponent_at == std::string_view::npos) return true;
    // Exponential: one digit before the point, an exponent sign and two or
    // three digits.
    if ((point != std::string_view::npos && point != 1) || mantissa[0] == '0') return false;
    std::string_view exponent = text.substr(exponent_at + 1);
    if (exponent.size() < 3 || exponent.size() > 4 || (exponent[0] != '+' && exponent[0] != '-')) return false;
    for (char c : exponent.substr(1)) {
        if (!is_digit(c)) return false;
    }
    return true;
}

}  // namespace daqsplit
