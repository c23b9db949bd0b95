#include "conversion/run_preparation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "conversion/section_copy.h"
#include "text_stream/text_mode.h"

namespace daqsplit {

char* prepared_lines::room(size_t n)
{
    if (capacity_ - size_ < n) {
        size_t capacity = std::max(2 * capacity_, size_ + n);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

void prepare_runs(const unsigned char* text, size_t size, bool begins_a_line, prepared_lines& lines,
                  std::vector<prepared_run>& runs)
{
    const unsigned char* end = text + size;
    const unsigned char* line = text;
    if (!begins_a_line) {
        line = find_byte(text, end, '\n');
        line = line == end ? end : line + 1;
    }
    while (line < end) {
        // A guess: a pair begins where a line's separators end. It is used
        // only where the conversion itself arrives at a pair's start there.
        const unsigned char* begin = skip_held_section_separators(line, end);
        const unsigned char* pair = begin;
        size_t lines_begin = lines.size();
        // The steps of a section copy while pairs of the usual shape follow.
        while (pair < end && *pair != SECTION_END) {
            // Lines are at most about twice as long as their text.
            size_t room = LINE_ROOM + 2 * static_cast<size_t>(end - pair);
            char* out = lines.room(room);
            held_pairs copied = copy_usual_pairs(pair, end, out, out + room);
            lines.use_until(copied.out);
            pair = copied.done;
            if (!copied.out_of_room) break;
            pair = skip_held_section_separators(pair, end);
        }
        if (lines.size() > lines_begin) {
            runs.push_back({static_cast<size_t>(begin - text), static_cast<size_t>(pair - text), lines_begin,
                            lines.size()});
        }
        line = find_byte(pair, end, '\n');
        line = line == end ? end : line + 1;
    }
}

}  // namespace daqsplit
