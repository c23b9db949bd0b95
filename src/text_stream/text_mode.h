// Text mode as the input streams read it: carriage returns turned into line
// ends, and line feeds counted. In pieces, so that threads of a parallel
// conversion can translate blocks of their own exactly as a stream does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace daqsplit {

// Translation reads up to this many bytes past the end of its raw bytes and
// writes up to this many past the end of what it stores; buffers keep the
// room, and the held text is followed by a zero byte and readable bytes.
constexpr size_t TEXT_MODE_SLACK = 64;

// The first byte equal to `byte` in [p, end), or `end`. The C library's
// memchr is much slower on some systems (Windows, under Wine as well).
const unsigned char* find_byte(const unsigned char* p, const unsigned char* end, unsigned char byte);

// The line feeds in [p, end).
std::int64_t count_line_feeds(const unsigned char* p, const unsigned char* end);

// Where the translated text of a block stands: in the raw bytes themselves
// when there was nothing to translate, else in the output.
struct translated {
    bool in_place;
    size_t offset;  // from the start of the raw bytes or of the output
    size_t size;
};

// Text mode for `n` raw bytes, byte 26 and what follows it already cut
// off: every CR becomes a line feed and swallows a LF right after it, also
// the first byte's when `after_cr` says the block before ended with a CR.
// `after_cr` then tells whether this block does. With `out` the raw bytes
// themselves, translates in place.
translated translate_block(const unsigned char* raw, size_t n, bool& after_cr, unsigned char* out);

}  // namespace daqsplit
