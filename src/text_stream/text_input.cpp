#include "text_stream/text_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "text_stream/text_mode.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// The held characters are followed by a zero byte and more readable ones.
constexpr size_t SLACK = TEXT_MODE_SLACK;
static_assert(SLACK >= 1 + HELD_READABLE, "room for the zero byte and the bytes readable past it");

}  // namespace

text_input::text_input(int fd, text_output* tied)
    : source_(fd), tied_(tied), storage_(STREAM_BUFFER_SIZE + SLACK), raw_storage_(STREAM_BUFFER_SIZE + SLACK)
{
    buffer_ = storage_.data();
    raw_ = raw_storage_.data();
    begin_ = next_ = limit_ = buffer_;
    end_held_text(limit_);
}

text_input::text_input(std::string_view bytes, size_t piece) : text_input(-1)
{
    source_ = raw_source(bytes, piece);
}

text_input::text_input(block_source& blocks) : source_(-1), blocks_(&blocks)
{
    // Only the empty text before the first block is held here.
    storage_ = page_buffer(SLACK);
    begin_ = next_ = limit_ = buffer_ = storage_.data();
    end_held_text(limit_);
}

void text_input::mark_failed()
{
    hold_nothing_more();
    failed_ = true;
}

void text_input::mark_ended()
{
    hold_nothing_more();
    ended_ = true;
}

// The held characters not taken are handed out no more; kept_word() may
// still look at them.
void text_input::hold_nothing_more()
{
    if (good()) unread_limit_ = limit_;
    limit_ = next_;
}

void text_input::keep_from_here(size_t limit)
{
    keeping_ = true;
    keep_limit_ = limit;
    kept_.clear();
    keep_from_ = next_;
}

void text_input::keep(const unsigned char* from, const unsigned char* to)
{
    for (; from < to && kept_.size() < keep_limit_; ++from) {
        if (kept_.empty() && is_white_space(*from)) continue;
        kept_ += static_cast<char>(*from);
    }
}

const std::string& text_input::kept_so_far()
{
    keep(keep_from_, next_);
    keep_from_ = next_;
    return kept_;
}

std::string text_input::kept_word()
{
    keep(keep_from_, next_);
    keeping_ = false;
    // Reads on past the failure, by the blocks' own steps: the stream's
    // state stays as the failure left it.
    int error = error_;
    if (unread_limit_ != nullptr) limit_ = unread_limit_;
    for (;;) {
        int c = next_ < limit_ ? *next_ : next_block();
        if (c == END || is_white_space(c) || kept_.size() >= keep_limit_) break;
        kept_ += static_cast<char>(c);
        ++next_;
    }
    error_ = error;
    limit_ = next_;
    return std::move(kept_);
}

std::int64_t text_input::line() const { return 1 + lines_before_ + count_line_feeds(begin_, next_); }

int text_input::refill() { return good() ? next_block() : END; }

int text_input::next_block()
{
    if (exhausted_) return END;
    lines_before_ += held_line_feeds_ >= 0 ? held_line_feeds_ : count_line_feeds(begin_, limit_);
    chars_before_ += limit_ - begin_;
    held_line_feeds_ = -1;
    if (keeping_) keep(keep_from_, limit_);
    int c = blocks_ != nullptr ? refill_from_blocks() : refill_from_source();
    keep_from_ = next_;
    if (start_size_ < START_KEPT) keep_start();
    return c;
}

void text_input::keep_start()
{
    size_t n = std::min(START_KEPT - start_size_, static_cast<size_t>(limit_ - next_));
    std::memcpy(start_ + start_size_, next_, n);
    start_size_ += n;
}

int text_input::refill_from_source()
{
    begin_ = next_ = limit_ = buffer_;
    while (next_ == limit_ && !exhausted_) {
        size_t n = read_source(raw_, STREAM_BUFFER_SIZE);
        if (n == 0) {
            exhausted_ = true;
            break;
        }
        // What decoding may look at past the bytes read, defined.
        std::memset(raw_ + n, 0, SLACK);
        translate(n);
    }
    end_held_text(limit_);
    return next_ < limit_ ? *next_ : END;
}

int text_input::refill_from_blocks()
{
    text_block block;
    do {
        if (!blocks_->next_block(block)) {
            exhausted_ = true;
            error_ = blocks_->error();
            begin_ = next_ = limit_ = buffer_;
            return END;
        }
    } while (block.size == 0);
    begin_ = next_ = block.data;
    limit_ = block.data + block.size;
    *limit_ = 0;
    held_line_feeds_ = block.line_feeds;
    return *next_;
}

size_t text_input::read_source(unsigned char* into, size_t room)
{
    if (tied_ != nullptr && source_.is_descriptor()) tied_->flush();
    size_t n = source_.read(into, room);
    if (n == 0) error_ = source_.error();
    return n;
}

// Text mode for the `n` bytes just read into the raw buffer: they become
// the held characters.
void text_input::translate(size_t n)
{
    translated block = decoder_.decode(raw_, n, buffer_);
    if (decoder_.ended()) exhausted_ = true;
    if (block.in_place) {
        // Nothing to translate: the raw buffer holds the text.
        std::swap(raw_, buffer_);
        std::swap(raw_storage_, storage_);
    }
    begin_ = next_ = buffer_ + block.offset;
    limit_ = begin_ + block.size;
}

}  // namespace daqsplit
