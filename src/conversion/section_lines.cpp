#include "conversion/section_lines.h"

#include "value_text/digit_reprint.h"

namespace daqsplit {

printed_pairs print_usual_pairs(const unsigned char* pair, const unsigned char* end, char* out, char* out_end,
                                const unsigned char* stop)
{
    // Kept in registers for the loop, not in the result.
    const unsigned char* done = pair;
    size_t count = 0;
    bool out_of_room = false;
    // No pair begins at `end` or after it.
    const unsigned char* last = stop != nullptr ? stop : end;
    while (pair < last) {
        if (static_cast<size_t>(out_end - out) < LINE_ROOM) {
            out_of_room = true;
            break;
        }
        reprinted printed = reprint_held_pair(pair, end, BETWEEN, out);
        if (printed.read == nullptr) break;
        out = end_line(printed.printed);
        done = printed.read;
        ++count;
        pair = next_usual_pair(printed.read, end);
        if (pair == nullptr) break;
    }
    return {done, out, count, out_of_room};
}

}  // namespace daqsplit
