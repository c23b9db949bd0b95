// The two text forms of a measured value.
//
// Reading: optional white space, an optional sign, digits with at most one
// point among them, an optional exponent. The digits are scaled by a power
// of ten in 80-bit extended arithmetic, rounding to double at fixed steps;
// the result is therefore not always the double nearest to the text.
//
// Printing: 6 significant digits in general (%g-like) notation; infinities
// print as "+INF" and "-INF", both zeros as "0".
//
// The grammar of reading stands in three places, each for the forms it
// serves: scan_number (read_value.cpp) reads every number; digits::scan
// (digit_reprint.h) only the usual shape, up to 8 whole and 10 fraction
// digits and 3 exponent digits, whose digits a 53-bit integer holds; and
// digits::scan_long any count of digits, with up to 4 exponent digits. The
// fast two decline what they do not serve, and read what they accept to
// the same end as scan_number: a table test runs all three on one list of
// texts.
#pragma once

#include <cfloat>
#include <cstddef>

namespace daqsplit {

static_assert(LDBL_MANT_DIG == 64, "the number rules need the 80-bit extended format");
// Every double operation is rounded to double where it stands; an x87
// build that keeps doubles in extended registers rounds twice elsewhere.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must be carried out in double precision");

class text_input;
class text_output;

// The longest printed text, "-1.23457e-308", has 13 characters; forming it
// needs room for 16.
constexpr size_t VALUE_TEXT_MAX = 13;
constexpr size_t VALUE_TEXT_ROOM = 16;

// Reads one value. On success the stream stays good and the character that
// stopped the number stays unread. When no number stands at the read
// position, `value` becomes +0 and the stream failed (and ended, if the end
// of input stopped the read); characters already taken stay taken. A stream
// that is not good, or white space up to the end, leaves `value` unchanged.
void read_value(text_input& in, double& value);

void write_value(text_output& out, double value);

// Reads one value and forms its printed text at once, where the stream
// already holds the whole number: from the text's own digits where they
// fix the printed form (up to 64 significant digits whose digits after the
// sixth stand clear of a half, well inside the range of a double), by the
// rule otherwise. The text is exactly what read_value and format_value
// would give, and the stream is left where read_value would leave it.
// Returns the length; 0, with nothing taken, where no number stands or the
// number may go on past what is held: read_value decides those.
size_t reprint_value(text_input& in, char* text);

// The printed form of `value` into `text`, which has room for
// VALUE_TEXT_ROOM characters; returns its length, at most VALUE_TEXT_MAX.
// No terminating zero is stored.
size_t format_value(double value, char* text);

}  // namespace daqsplit
