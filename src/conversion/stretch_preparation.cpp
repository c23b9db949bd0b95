#include "conversion/stretch_preparation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "conversion/section_lines.h"
#include "conversion/sections.h"
#include "text_stream/char_class.h"
#include "text_stream/text_mode.h"

namespace daqsplit {

char* line_buffer::room(size_t n)
{
    if (capacity_ - size_ < n) {
        size_t capacity = std::max(2 * capacity_, size_ + n);
        page_buffer grown(capacity);
        if (size_ > 0) std::memcpy(grown.chars(), data_.chars(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    return data_.chars() + size_;
}

namespace {

// Makes the lines of the stretch of pairs from `begin`, as a section copy
// arriving there at a pair's start would make them, up to a pair of
// another shape; appends it to `stretches` if it holds any. Returns its end.
const unsigned char* prepare_stretch(const unsigned char* text, const unsigned char* begin, const unsigned char* end,
                                 line_buffer& lines, std::vector<stretch>& stretches)
{
    const unsigned char* pair = begin;
    size_t lines_begin = lines.size();
    size_t pairs = 0;
    while (pair < end && *pair != SECTION_END) {
        // Lines are at most about twice as long as their text.
        size_t room = LINE_ROOM + 2 * static_cast<size_t>(end - pair);
        char* out = lines.room(room);
        printed_pairs copied = print_usual_pairs(pair, end, out, out + room);
        lines.use_until(copied.out);
        pairs += copied.count;
        pair = copied.done;
        if (!copied.out_of_room) break;
        const unsigned char* next = next_usual_pair(pair, end);
        if (next == nullptr) break;
        pair = next;
    }
    if (lines.size() > lines_begin) {
        stretches.push_back({static_cast<size_t>(begin - text), static_cast<size_t>(pair - text), lines_begin,
                        lines.size(), pairs});
    }
    return pair;
}

// Whether the line from `begin` holds an odd number of words (numbers, if
// the guess holds), and where its second begins, or the next line's first.
bool odd_numbers_on_line(const unsigned char* begin, const unsigned char* end, const unsigned char*& second)
{
    bool odd = false;
    for (const unsigned char* p = begin; p < end;) {
        while (p < end && !is_separator(*p)) ++p;
        odd = !odd;
        const unsigned char* next = section_separators_end(p, end);
        if (second == nullptr) second = next;
        // A zero byte ends the guess: the conversion refuses the file there.
        if (next == end || next == p || find_byte(p, next, '\n') != next) break;
        p = next;
    }
    return odd && second < end;
}

}  // namespace

void prepare_stretches(const unsigned char* text, size_t size, bool begins_a_line, line_buffer& lines,
                  std::vector<stretch>& stretches)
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
        const unsigned char* begin = section_separators_end(line, end);
        const unsigned char* done = prepare_stretch(text, begin, end, lines, stretches);
        // Where a line holds an odd number of numbers, pairs begin at its
        // start on every other line, and at its second number on the
        // others: that is guessed too, so that one of the two is where the
        // conversion arrives. An even number keeps every line alike.
        const unsigned char* second = nullptr;
        if (odd_numbers_on_line(begin, end, second)) {
            done = std::max(done, prepare_stretch(text, second, end, lines, stretches));
        }
        line = find_byte(done, end, '\n');
        line = line == end ? end : line + 1;
    }
}

}  // namespace daqsplit
