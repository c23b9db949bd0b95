#include "text_stream/text_output.h"

#include "system/sys_io.h"
#include "text_stream/text_mode.h"

namespace daqsplit {
namespace {

// Small enough that the disk keeps up while the file grows.
constexpr std::int64_t WRITE_OUT_STEP = 4 << 20;

}  // namespace

text_output::text_output(int fd, bool immediate)
    : fd_(fd), immediate_(immediate), buffer_(STREAM_BUFFER_SIZE)
{
    next_ = buffer_.chars();
    limit_ = next_ + STREAM_BUFFER_SIZE;
}

text_output::text_output(std::string* sink) : text_output(-1)
{
    sink_ = sink;
}

text_output::text_output(discarding) : text_output(-1)
{
    discarding_ = true;
}

void text_output::mark_failed(int error)
{
    if (error_ != 0) return;
    error_ = error;
}

void text_output::write(std::string_view text)
{
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
        write_raw(text.data() + start, lf - start);
        write_raw(STORED_LINE_END.data(), STORED_LINE_END.size());
        start = lf + 1;
    }
    write_raw(text.data() + start, text.size() - start);
}

void text_output::write_slow(const char* text, size_t n)
{
    // Emptying the buffer first keeps the text in order and makes room for anything shorter than
    // the buffer; longer text is handed on uncopied.
    flush();
    if (n >= STREAM_BUFFER_SIZE) {
        hand_on(text, n);
        return;
    }
    std::memcpy(next_, text, n);
    next_ += n;
    if (immediate_) flush();
}

bool text_output::flush()
{
    hand_on(buffer_.chars(), static_cast<size_t>(next_ - buffer_.chars()));
    next_ = buffer_.chars();
    return error_ == 0;
}

void text_output::hand_on(const char* data, size_t n)
{
    if (error_ != 0 || n == 0 || discarding_) return;
    if (sink_ != nullptr) {
        sink_->append(data, n);
        return;
    }
    if (int error = write_all(fd_, data, n)) {
        mark_failed(error);
        return;
    }
    if (!write_out_early_) return;
    handed_on_ += static_cast<std::int64_t>(n);
    if (handed_on_ - writing_out_ >= WRITE_OUT_STEP) {
        // Only a request: should it fail, the data are still written later.
        sys.start_writeback(fd_, writing_out_, handed_on_ - writing_out_);
        writing_out_ = handed_on_;
    }
}

}  // namespace daqsplit
