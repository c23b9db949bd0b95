// Reading and printing of values. Beyond "no crash": the stream ends in a
// state the reading rule allows, every printed text has the printed form,
// and printing is idempotent through reading.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printed_form.h"
#include "text_stream/text_input.h"
#include "value_text/value_text.h"

namespace {

using namespace daqsplit;

std::string printed(double v)
{
    char text[VALUE_TEXT_ROOM];
    size_t length = format_value(v, text);
    if (length > VALUE_TEXT_MAX) std::abort();
    std::string s(text, length);
    if (!std::isnan(v) && !is_printed_form(s)) std::abort();
    return s;
}

// Reading a printed finite value and printing it again gives the same text.
// Below DBL_MIN doubles lie too far apart for that: "1e-318" reads as the
// nearest one, 9.99998748e-319, which prints as "9.99999e-319".
void check_idempotent(double v)
{
    if (!std::isfinite(v) || std::fabs(v) < DBL_MIN) return;
    std::string first = printed(v);
    text_input in(first);
    double again = -1;
    read_value(in, again);
    if (!in.good() || in.peek() != text_input::END) std::abort();
    if (printed(again) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    text_input in(text, 1 + size % 7);
    const double untouched = 12345.0;
    double v = untouched;
    read_value(in, v);
    if (in.good()) {
        if (std::isnan(v)) std::abort();
        check_idempotent(v);
    } else {
        if (!in.failed()) std::abort();
        // A failed read leaves +0, or the value untouched when only white
        // space stood up to the end.
        bool zero = v == 0 && !std::signbit(v);
        if (!zero && !(v == untouched && in.ended())) std::abort();
        read_value(in, v);  // a failed stream stays failed and untouched
        if (!in.failed() || !(zero ? v == 0 : v == untouched)) std::abort();
    }
    // Where the shortcut reprints a text, it gives the rule's text and
    // leaves the stream where the rule does. A blank after the input lets
    // a number end inside the block.
    std::string padded = std::string(text) + " ";
    text_input shortcut(padded);
    char fast[VALUE_TEXT_ROOM];
    if (size_t length = reprint_value(shortcut, fast)) {
        text_input rule(padded);
        double again = 0;
        read_value(rule, again);
        if (!rule.good() || printed(again) != std::string(fast, length)) std::abort();
        if (shortcut.peek() != rule.peek() || shortcut.line() != rule.line()) std::abort();
    }
    if (size >= sizeof(double)) {
        double bits;
        std::memcpy(&bits, data, sizeof bits);
        printed(bits);
        check_idempotent(bits);
    }
    return 0;
}
