#include "text_stream/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text_stream/sys_io.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

constexpr size_t BUFFER_SIZE = 64 * 1024;
// A read into a page-aligned buffer is markedly cheaper for the kernel.
constexpr size_t PAGE = 4096;

}  // namespace

text_input::text_input(int fd, text_output* tied)
    : fd_(fd), tied_(tied), storage_(new unsigned char[BUFFER_SIZE + PAGE])
{
    auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    buffer_ = storage_.get() + (PAGE - address % PAGE) % PAGE;
    next_ = limit_ = buffer_;
}

text_input::text_input(std::string_view bytes, size_t piece) : text_input(-1)
{
    bytes_ = bytes;
    piece_ = std::max<size_t>(piece, 1);
}

void text_input::mark_failed()
{
    failed_ = true;
    limit_ = next_;
}

void text_input::mark_ended()
{
    ended_ = true;
    limit_ = next_;
}

long text_input::line() const
{
    return 1 + lines_before_ + static_cast<long>(std::count(buffer_, next_, '\n'));
}

int text_input::refill()
{
    if (!good() || exhausted_) return END;
    lines_before_ += static_cast<long>(std::count(buffer_, limit_, '\n'));
    next_ = limit_ = buffer_;
    while (limit_ == buffer_ && !exhausted_) {
        size_t n = read_source(buffer_, BUFFER_SIZE);
        if (n == 0) {
            exhausted_ = true;
            break;
        }
        limit_ = buffer_ + translate(buffer_, n);
    }
    return next_ < limit_ ? *next_ : END;
}

size_t text_input::read_source(unsigned char* into, size_t room)
{
    if (fd_ < 0) {
        size_t n = std::min({room, piece_, bytes_.size()});
        std::memcpy(into, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return n;
    }
    if (tied_ != nullptr) tied_->flush();
    for (;;) {
        ssize_t n = sys.read(fd_, into, room);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) {
            error_ = errno;
            return 0;
        }
    }
}

// Text-mode translation of one block in place; returns its new length.
size_t text_input::translate(unsigned char* bytes, size_t n)
{
    if (auto* eof = static_cast<unsigned char*>(std::memchr(bytes, 26, n))) {
        n = static_cast<size_t>(eof - bytes);
        exhausted_ = true;
    }
    // The LF of a CR LF pair split between two blocks.
    size_t start = (pending_cr_ && n > 0 && bytes[0] == '\n') ? 1 : 0;
    pending_cr_ = false;
    auto* cr = static_cast<unsigned char*>(std::memchr(bytes + start, '\r', n - start));
    size_t clean_end = cr != nullptr ? static_cast<size_t>(cr - bytes) : n;
    if (start == 1) std::memmove(bytes, bytes + 1, clean_end - 1);
    size_t out = clean_end - start;
    for (size_t i = clean_end; i < n; ++i) {
        unsigned char c = bytes[i];
        if (c != '\r') {
            bytes[out++] = c;
            continue;
        }
        bytes[out++] = '\n';
        if (i + 1 == n) {
            pending_cr_ = true;
        } else if (bytes[i + 1] == '\n') {
            ++i;
        }
    }
    return out;
}

}  // namespace daqsplit
