// A section file's line, "first,second" and a line end, and the pairs of
// the usual shape printed as such lines straight from held text: the kernel
// that the section copy and the workers share.
#pragma once

#include <cstddef>
#include <cstring>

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
// ':', a zero byte, the end of the held text, the end of the room, or a
// pair that begins at `stop` or after it.
printed_pairs print_usual_pairs(const unsigned char* pair, const unsigned char* end, char* out, char* out_end,
                                const unsigned char* stop = nullptr);

}  // namespace daqsplit
