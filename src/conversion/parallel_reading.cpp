#include "conversion/parallel_reading.h"

#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

#include "system/platform.h"
#include "system/signal_cleanup.h"
#include "text_stream/text_mode.h"

namespace daqsplit {

struct parallel_reader::chunk {
    explicit chunk(size_t size) : raw(size + TEXT_MODE_SLACK) {}
    static_assert(TEXT_MODE_SLACK >= 1 + HELD_READABLE, "room for the zero byte and the bytes readable past it");

    // Read into, and translated in place, by a worker.
    page_buffer raw;
    std::int64_t offset = 0;   // where in the file it begins
    size_t raw_size = 0;
    int read_error = 0;        // the errno of the read that ended the input here
    bool ends_input = false;   // the input ends in this chunk
    text_mode_decoder decoder;  // as it stands after the chunks before

    // Made by a worker, which gives a token when it is done.
    text_block block;
    line_buffer lines;
    std::vector<stretch> stretches;
    semaphore done;
};

parallel_reader::parallel_reader(int fd, parallel_settings settings) : source_(fd), settings_(settings) {}

parallel_reader::parallel_reader(std::string_view bytes, size_t piece, parallel_settings settings)
    : source_(bytes, piece), settings_(settings)
{
}

parallel_reader::~parallel_reader() { stop(); }

bool parallel_reader::start()
{
    // The stream holds one chunk, each worker makes one, and one more is
    // read ahead.
    size_t count = settings_.workers + 2;
    try {
        for (size_t i = 0; i < count; ++i) chunks_.push_back(std::make_unique<chunk>(settings_.chunk_size));
    } catch (const std::bad_alloc&) {
        // Short of memory, the conversion goes on one thread.
        chunks_.clear();
        return false;
    } catch (const std::system_error&) {
        chunks_.clear();
        return false;
    }
    bool started = true;
    start_threads_without_signals([&] {
        try {
            for (unsigned i = 0; i < settings_.workers; ++i) workers_.start(&parallel_reader::work, this);
        } catch (const std::system_error&) {
            started = false;
        } catch (const std::bad_alloc&) {
            started = false;
        }
    });
    if (!started) stop();
    return started;
}

void parallel_reader::stop()
{
    {
        std::lock_guard<mutex> guard(lock_);
        stopping_ = true;
        queue_.clear();
    }
    work_ready_.release(settings_.workers);
    workers_.join_all();
}

// Reads the chunk at its offset, and the byte before it, which is the
// whole state of the decoder after the chunks before.
void parallel_reader::read_chunk(chunk& c) const
{
    c.raw_size = 0;
    c.read_error = 0;
    c.ends_input = false;
    c.decoder = text_mode_decoder();
    unsigned char before;
    if (c.offset > 0) {
        if (source_.read_at(c.offset - 1, &before, 1, c.read_error) == 0) {
            c.ends_input = true;
            return;
        }
        c.decoder.pass(&before, 1);
    }
    while (c.raw_size < settings_.chunk_size) {
        size_t n = source_.read_at(c.offset + static_cast<std::int64_t>(c.raw_size), c.raw.data() + c.raw_size,
                                   settings_.chunk_size - c.raw_size, c.read_error);
        if (n == 0) {
            c.ends_input = true;
            return;
        }
        c.raw_size += n;
    }
}

bool parallel_reader::next_block(text_block& block)
{
    if (held_ != nullptr && held_->ends_input) {
        // At the end of the file, a failed read or a byte 26: what was read
        // ahead after it does not count.
        error_ = held_->read_error;
        ctrl_z_ = held_->decoder.ended();
        finished_ = true;
    }
    held_ = nullptr;
    if (finished_) return false;
    // Every chunk that is free is read ahead, past the end of the file too:
    // which chunk the file ends in, only its reading tells.
    while (next_read_ - next_held_ < chunks_.size()) {
        chunk& c = *chunks_[next_read_ % chunks_.size()];
        c.offset = chunk_offset(next_read_, settings_.chunk_size);
        {
            std::lock_guard<mutex> guard(lock_);
            queue_.push_back(&c);
        }
        work_ready_.release();
        ++next_read_;
    }
    chunk& c = *chunks_[next_held_ % chunks_.size()];
    c.done.acquire();
    ++next_held_;
    if (c.raw_size == 0 && c.ends_input) {
        error_ = c.read_error;
        finished_ = true;
        return false;
    }
    held_ = &c;
    next_stretch_ = 0;
    block = c.block;
    return true;
}

bool parallel_reader::held_offset(const unsigned char* at, size_t& offset) const
{
    if (held_ == nullptr) return false;
    const unsigned char* text = held_->block.data;
    if (at < text || at >= text + held_->block.size) return false;
    offset = static_cast<size_t>(at - text);
    return true;
}

bool parallel_reader::take_stretch(const unsigned char* at, stretch_lines& ready)
{
    size_t offset;
    if (!held_offset(at, offset)) return false;
    const unsigned char* text = held_->block.data;
    const std::vector<stretch>& stretches = held_->stretches;
    while (next_stretch_ < stretches.size() && stretches[next_stretch_].begin < offset) ++next_stretch_;
    if (next_stretch_ == stretches.size() || stretches[next_stretch_].begin != offset) return false;
    const stretch& stretch = stretches[next_stretch_++];
    pairs_taken_ += stretch.pairs;
    ready = {held_->lines.data() + stretch.lines_begin, stretch.lines_end - stretch.lines_begin, text + stretch.end};
    return true;
}

const unsigned char* parallel_reader::next_stretch_start(const unsigned char* at)
{
    size_t offset;
    if (!held_offset(at, offset)) return nullptr;
    const std::vector<stretch>& stretches = held_->stretches;
    while (next_stretch_ < stretches.size() && stretches[next_stretch_].begin <= offset) ++next_stretch_;
    return next_stretch_ < stretches.size() ? held_->block.data + stretches[next_stretch_].begin : nullptr;
}

void parallel_reader::work(void* reader) { static_cast<parallel_reader*>(reader)->work(); }

void parallel_reader::work()
{
    // A new thread's x87 unit may not round to the full extended precision.
    use_extended_precision();
    for (;;) {
        work_ready_.acquire();
        chunk* c = nullptr;
        {
            std::lock_guard<mutex> guard(lock_);
            if (stopping_) return;
            c = queue_.front();
            queue_.pop_front();
        }
        read_chunk(*c);
        // What decoding may look at past the bytes read, defined.
        std::memset(c->raw.data() + c->raw_size, 0, TEXT_MODE_SLACK);
        bool begins_line = c->decoder.begins_line();
        translated t = c->decoder.decode(c->raw.data(), c->raw_size, c->raw.data());
        if (c->decoder.ended()) c->ends_input = true;
        unsigned char* text = c->raw.data() + t.offset;
        end_held_text(text + t.size);
        c->block = {text, t.size, count_line_feeds(text, text + t.size)};
        c->lines.clear();
        c->stretches.clear();
        try {
            prepare_stretches(text, t.size, begins_line, c->lines, c->stretches);
        } catch (const std::bad_alloc&) {
            // Without its guesses the conversion converts the chunk itself.
            c->stretches.clear();
        }
        c->done.release();
    }
}

}  // namespace daqsplit
