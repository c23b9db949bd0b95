#include "system/sys_io.h"

#include <cerrno>

namespace daqsplit {

const sys_io& real_sys_io()
{
    static const sys_io real = system_calls();
    return real;
}

sys_io sys = real_sys_io();

int write_all(int fd, const void* data, size_t n)
{
    const char* next = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t done = sys.write(fd, next, n);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        if (done == 0) return EIO;
        next += done;
        n -= static_cast<size_t>(done);
    }
    return 0;
}

}  // namespace daqsplit
