// Output text stream: every line feed written is stored as CR LF; nothing else
// is translated. Text is held in a buffer and handed on in large blocks;
// nothing is handed on at destruction, so the owner calls flush().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text_stream/page_buffer.h"

namespace daqsplit {

// A line feed as it is stored: text mode's line end.
inline constexpr std::string_view STORED_LINE_END = "\r\n";

class text_output {
public:
    // Writes to `fd`, which the caller owns. With `immediate`, every write
    // operation reaches the descriptor at once (a console).
    explicit text_output(int fd, bool immediate = false);
    // Appends to `sink`, for tests and fuzzers.
    explicit text_output(std::string* sink);
    // Hands nothing on: for a reading that only looks where a copy stops.
    struct discarding {};
    explicit text_output(discarding);
    text_output(const text_output&) = delete;
    text_output& operator=(const text_output&) = delete;

    void put(char c)
    {
        if (c == '\n') {
            write_raw(STORED_LINE_END.data(), STORED_LINE_END.size());
        } else {
            write_raw(&c, 1);
        }
    }

    // Text with line feeds in it.
    void write(std::string_view text);

    // Text known to hold no line feed.
    void write_raw(const char* text, size_t n)
    {
        if (n <= static_cast<size_t>(limit_ - next_)) {
            std::memcpy(next_, text, n);
            next_ += n;
            if (immediate_) flush();
        } else {
            write_slow(text, n);
        }
    }

    // Room for `n` characters of text without line feeds, at most the
    // buffer's size; fill it, then call advance() with the end of the text.
    char* reserve(size_t n)
    {
        if (n > static_cast<size_t>(limit_ - next_)) flush();
        return next_;
    }

    // The end of the room that reserve() gave: more text may go up to there.
    char* room_end() const { return limit_; }

    void advance(char* end)
    {
        next_ = end;
        if (immediate_) flush();
    }

    // From now on, asks the system every few megabytes handed on to start
    // writing them to the disk. For a file that will replace another: the
    // file system writes such a file out at the replacement, all at once,
    // and the replacement would wait for it.
    void write_out_early() { write_out_early_ = true; }

    // Hands on everything held. False when this or any earlier write failed.
    bool flush();

    // The errno of the first failed write; 0 while none has failed. Text
    // written after a failure is discarded.
    int error() const { return error_; }

    // Fails the stream as a write failing with `error` would.
    void mark_failed(int error);

private:
    void write_slow(const char* text, size_t n);
    void hand_on(const char* data, size_t n);

    int fd_ = -1;
    std::string* sink_ = nullptr;
    bool discarding_ = false;
    bool immediate_ = false;
    int error_ = 0;
    bool write_out_early_ = false;
    std::int64_t handed_on_ = 0;     // bytes written to the descriptor
    std::int64_t writing_out_ = 0;   // of them, those the system was asked to write out
    page_buffer buffer_;
    char* next_ = nullptr;
    char* limit_ = nullptr;
};

}  // namespace daqsplit
