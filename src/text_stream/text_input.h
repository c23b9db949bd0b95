// Input text stream. Carriage returns never reach the reader: CR LF reads as
// one line feed and a lone CR as a line feed too. The first byte 26 (Ctrl-Z)
// ends the input for good. Every other byte passes unchanged.
//
// States: good, failed, ended (an operation that takes input met the end).
// A stream that is not good yields no further character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text_stream/char_class.h"
#include "text_stream/page_buffer.h"
#include "text_stream/raw_source.h"
#include "text_stream/text_mode.h"

namespace daqsplit {

class text_output;

// A block of text already translated elsewhere, to be held by a stream:
// `data` has room for TEXT_MODE_SLACK more bytes after `size` (the stream
// stores its zero byte there, and the held text's readable bytes follow),
// and `line_feeds` counts those in the block.
struct text_block {
    unsigned char* data = nullptr;
    size_t size = 0;
    std::int64_t line_feeds = 0;
};

// Where a stream gets its blocks from, in order, instead of reading and
// translating them itself.
class block_source {
public:
    virtual ~block_source() = default;
    // The next block; false at the end of the input. A block stays valid
    // until the next call.
    virtual bool next_block(text_block& block) = 0;
    // The errno of a failed read, once next_block() has returned false.
    virtual int error() const = 0;
    // Whether a byte 26 ended the input, once next_block() has returned false.
    virtual bool ended_by_ctrl_z() const = 0;
};

// The contract of the held text, [held_begin(), held_end()), for the
// readers that scan it in bulk: while the stream is good, a zero byte that
// is not part of the input stands at held_end(), and HELD_READABLE bytes
// can be read from every held character and from that zero byte. Each
// reader that loads words asserts beside it that it needs no more, and loads
// past a character only once it knows that character is held.
constexpr size_t HELD_READABLE = 8;

// Ends held text at `end`: the zero byte, and defined bytes for the loads
// past it, in memory that is not zeroed.
inline void end_held_text(unsigned char* end) { std::memset(end, 0, 1 + HELD_READABLE); }

class text_input {
public:
    static constexpr int END = -1;

    // Reads `fd`, which the caller owns. `tied` is flushed before every
    // read of the descriptor, so a prompt is out before the user is waited on.
    explicit text_input(int fd, text_output* tied = nullptr);
    // Reads `bytes` in pieces of at most `piece` bytes, as a file would
    // deliver them; for tests and fuzzers. `bytes` must outlive the stream.
    explicit text_input(std::string_view bytes, size_t piece = SIZE_MAX);
    // Holds the blocks of `blocks`, which must outlive the stream.
    explicit text_input(block_source& blocks);
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;

    // The next character (0 to 255) without taking it, or END. Looking does
    // not count as meeting the end.
    int peek() { return next_ < limit_ ? *next_ : refill(); }

    // Takes the character that peek() just returned.
    void take() { ++next_; }

    // Takes the next character, or marks the stream ended and returns END.
    int get()
    {
        int c = peek();
        if (c == END) {
            mark_ended();
        } else {
            take();
        }
        return c;
    }

    bool good() const { return !failed_ && !ended_; }
    bool failed() const { return failed_; }
    bool ended() const { return ended_; }
    void mark_failed();
    void mark_ended();

    // Line number (from 1) of the next character; a line feed belongs to
    // the line it ends.
    std::int64_t line() const;

    // How many characters were taken before the next one, from 0.
    std::int64_t position() const { return chars_before_ + (next_ - begin_); }

    // Keeps what is taken from here on, white space before it left out, up
    // to `limit` characters: for a message about what stood here.
    void keep_from_here(size_t limit);

    // What was kept since keep_from_here(), as far as it has been taken.
    const std::string& kept_so_far();

    // After a read that failed: what was kept since keep_from_here(), and
    // then the characters that stand unread, up to the next white space or
    // the limit. The one operation that reads on once the stream is not
    // good, for a message: it changes neither the state (failed or ended,
    // and the error) nor what a later operation yields, which is nothing;
    // position() and line() move on past what it read.
    std::string kept_word();

    // The first characters of the input, as far as they have been held, up
    // to START_KEPT: what kind of text the input is can be told from them.
    static constexpr size_t START_KEPT = 16;
    std::string_view start() const { return std::string_view(start_, start_size_); }

    // The errno of a failed read of the descriptor, 0 if none failed. A
    // failed read ends the input.
    int error() const { return error_; }

    // Whether a byte 26 (Ctrl-Z) ended the input, rather than its end.
    bool ended_by_ctrl_z() const
    {
        return blocks_ != nullptr ? exhausted_ && blocks_->ended_by_ctrl_z() : decoder_.ended();
    }

    // The characters held and not yet taken, for scanning in bulk, as
    // HELD_READABLE says.
    const unsigned char* held_begin() const { return next_; }
    const unsigned char* held_end() const { return limit_; }
    void take_until(const unsigned char* p) { next_ = const_cast<unsigned char*>(p); }

private:
    int refill();
    int next_block();
    int refill_from_blocks();
    int refill_from_source();
    void hold_nothing_more();
    void keep(const unsigned char* from, const unsigned char* to);
    void keep_start();
    size_t read_source(unsigned char* into, size_t room);
    void translate(size_t n);

    raw_source source_;
    text_mode_decoder decoder_;
    text_output* tied_ = nullptr;

    bool failed_ = false;
    bool ended_ = false;
    bool exhausted_ = false;  // the source has nothing more: never ask again
    int error_ = 0;
    std::int64_t lines_before_ = 0;  // line feeds in blocks already used up
    std::int64_t chars_before_ = 0;  // characters in blocks already used up
    std::int64_t held_line_feeds_ = -1;  // in the held block, where known; else -1
    block_source* blocks_ = nullptr;

    // What keep_from_here() keeps: the characters taken from earlier blocks,
    // and where the taken ones of the held block begin.
    bool keeping_ = false;
    size_t keep_limit_ = 0;
    std::string kept_;
    const unsigned char* keep_from_ = nullptr;
    unsigned char* unread_limit_ = nullptr;  // the held block's end, once failed or ended

    char start_[START_KEPT] = {};
    size_t start_size_ = 0;

    // Bytes are read into the raw buffer and held, translated, in the other;
    // a block without carriage returns just trades places.
    page_buffer storage_;
    page_buffer raw_storage_;
    unsigned char* buffer_ = nullptr;
    unsigned char* raw_ = nullptr;
    unsigned char* begin_ = nullptr;  // the first held character of the block
    unsigned char* next_ = nullptr;
    unsigned char* limit_ = nullptr;
};

}  // namespace daqsplit
