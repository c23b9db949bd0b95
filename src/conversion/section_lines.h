// A section file's line, "first,second" and a line end, and the pairs of
// the usual shape printed as such lines straight from held text: the kernel
// that the section copy and the workers share.
#pragma once

#include <cstddef>
#include <cstring>

#include "conversion/sections.h"
#include "text_stream/char_class.h"
#include "text_stream/text_output.h"
#include "value_text/value_text.h"

namespace daqsplit {

// What stands between a line's two values.
constexpr char BETWEEN = ',';

// The room that one section line may need.
constexpr size_t LINE_ROOM = 2 * VALUE_TEXT_ROOM + 1 + STORED_LINE_END.size();

// Ends the line at `out`; returns where it ends.
inline char* end_line(char* out)
{
    std::memcpy(out, STORED_LINE_END.data(), STORED_LINE_END.size());
    return out + STORED_LINE_END.size();
}

// Where the pair after the one that ends at `after` begins, for the fast
// paths: nullptr where they leave what stands there to the section copy's
// own steps: the end of the held text, a ':', a zero byte, or anything
// right after a byte above 127, which may be a character pasted into a
// number (a minus sign from a document) that must not be dropped.
inline const unsigned char* next_usual_pair(const unsigned char* after, const unsigned char* end)
{
    // Most often a line feed alone, and a digit or sign right after it.
    if (after[0] == '\n' && (is_digit(after[1]) || after[1] == '-' || after[1] == '+')) return after + 1;
    const unsigned char* p = section_separators_end(after, end);
    if (p == end || *p == SECTION_END || *p == 0 || (p > after && is_beyond_ascii(p[-1]))) return nullptr;
    return p;
}

// What print_usual_pairs() did.
struct printed_pairs {
    const unsigned char* done;  // right after the last pair printed, or where printing began
    char* out;                  // the end of the lines written
    size_t count;
    bool out_of_room;           // stopped for want of room, not at something else
};

// Prints the pairs of the usual shape from `pair`, a pair's start in held
// text that ends at `end`, as lines into [out, out_end), as a section copy
// would while they follow one another: up to a pair of another shape, a
// place next_usual_pair() declines, the end of the room, or a pair that
// begins at `stop` or after it.
printed_pairs print_usual_pairs(const unsigned char* pair, const unsigned char* end, char* out, char* out_end,
                                const unsigned char* stop = nullptr);

}  // namespace daqsplit
