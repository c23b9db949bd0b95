// Text mode as the input streams read it: carriage returns turned into line
// ends, the input ended at a byte 26, and line feeds counted. One decoder,
// so that threads of a parallel conversion translate blocks of their own
// exactly as a stream does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace daqsplit {

// Translation reads up to this many bytes past the end of its raw bytes and
// writes up to this many past the end of what it stores; buffers keep the
// room, which also holds the zero byte after the held text and the bytes
// readable past it (HELD_READABLE in text_input.h).
constexpr size_t TEXT_MODE_SLACK = 64;

// The bytes a stream reads or writes at a time.
constexpr size_t STREAM_BUFFER_SIZE = 256 * 1024;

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

// Text mode's decoding of raw bytes, block after block in file order: the
// first byte 26 ends the input for good, every CR becomes a line feed and
// swallows a LF right after it, also one that begins the next block. Its
// whole state is the last raw byte before the next block, so that a copy
// made on one thread can decode a block on another, while the first passes
// over it.
class text_mode_decoder {
public:
    // Decodes `n` raw bytes into `out`, which may be `raw` itself (then in
    // place); from the first byte 26 on, nothing counts.
    translated decode(unsigned char* raw, size_t n, unsigned char* out);

    // Moves on past `n` raw bytes without decoding them: a copy made before
    // decodes them. Knows nothing of a byte 26 among them.
    void pass(const unsigned char* raw, size_t n)
    {
        if (n > 0) last_ = raw[n - 1];
    }

    // A byte 26 ended the input in the last block decoded.
    bool ended() const { return ended_; }

    // The next block's text begins a line.
    bool begins_line() const { return last_ == NONE || last_ == '\r' || last_ == '\n'; }

private:
    static constexpr int NONE = -1;
    int last_ = NONE;
    bool ended_ = false;
};

}  // namespace daqsplit
