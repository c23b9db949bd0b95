// What a worker makes ahead of the conversion: for a block of translated
// text, the lines of the stretches of pairs that begin where a line's
// separators end, as a section copy arriving there would make them.
#pragma once

#include <cstddef>
#include <memory>

#include "text_stream/page_buffer.h"
#include <vector>

namespace daqsplit {

// Lines made ahead, in a buffer kept from block to block.
class line_buffer {
public:
    // Room for `n` more characters after those in use: where they go.
    char* room(size_t n);
    void use_until(const char* end) { size_ = static_cast<size_t>(end - data_.chars()); }
    // Page-aligned: a long stretch's lines are written from here.
    const char* data() const { return data_.chars(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }

private:
    page_buffer data_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// A stretch of pairs whose lines were made ahead: the text [begin, end) of a
// block, from a pair's start to the end of the stretch's last pair, and its
// `pairs` lines [lines_begin, lines_end).
struct stretch {
    size_t begin;
    size_t end;
    size_t lines_begin;
    size_t lines_end;
    size_t pairs;
};

// Makes ahead, for a block of translated text (a zero byte at `size`), the
// lines of every stretch of pairs of the usual shape that begins where a line's
// separators end, and, for lines of more or fewer than two numbers, at the
// line's second number, as a section copy arriving there at a pair's start
// would make them; where it does not, the stretch is not used. `begins_a_line`:
// the block begins a line. Appends the lines to `lines` and the stretches to
// `stretches`, in the order of their beginnings.
void prepare_stretches(const unsigned char* text, size_t size, bool begins_a_line, line_buffer& lines,
                  std::vector<stretch>& stretches);

}  // namespace daqsplit
