#include "text_stream/raw_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/sys_io.h"

namespace daqsplit {

// A piece of 0 becomes 1, as read() would otherwise return 0 with bytes still left.
raw_source::raw_source(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(std::max<size_t>(piece, 1)) {}

size_t raw_source::read(unsigned char* into, size_t room)
{
    if (fd_ < 0) {
        size_t n = std::min({room, piece_, bytes_.size()});
        std::memcpy(into, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return n;
    }
    for (;;) {
        ssize_t n = sys.read(fd_, into, room);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) {
            error_ = errno;
            return 0;
        }
    }
}

size_t raw_source::read_at(std::int64_t offset, unsigned char* into, size_t room, int& error) const
{
    if (fd_ < 0) {
        size_t at = std::min(static_cast<size_t>(offset), bytes_.size());
        size_t n = std::min({room, piece_, bytes_.size() - at});
        std::memcpy(into, bytes_.data() + at, n);
        return n;
    }
    for (;;) {
        ssize_t n = sys.pread(fd_, into, room, offset);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) {
            error = errno;
            return 0;
        }
    }
}

}  // namespace daqsplit
