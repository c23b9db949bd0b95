#include "conversion/section_lines.h"

#include "value_text/digit_reprint.h"

namespace daqsplit {

printed_pairs print_usual_pairs(const unsigned char* pair, const unsigned char* end, char* out, char* out_end,
                                const unsigned char* stop)
{
    printed_pairs copied{pair, out, 0, false};
    for (; stop == nullptr || pair < stop;) {
        if (static_cast<size_t>(out_end - copied.out) < LINE_ROOM) {
            copied.out_of_room = true;
            break;
        }
        reprinted printed = reprint_held_pair(pair, end, BETWEEN, copied.out);
        if (printed.read == nullptr) break;
        copied.out = end_line(printed.printed);
        copied.done = printed.read;
        ++copied.count;
        pair = next_usual_pair(printed.read, end);
        if (pair == nullptr) break;
    }
    return copied;
}

}  // namespace daqsplit
