/*
 * Fills a replaceable table of system calls and keeps a constant copy.
 */
#include "text_stream/sys_io.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace daqsplit {
namespace {

// open() is variadic, so a function with fixed parameters wraps it.
int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const sys_io real = {
    sys_open, ::read, ::write, ::close, ::fstat, ::fchmod, ::rename, ::link, ::unlink,
};

}  // namespace

sys_io sys = real;

const sys_io& real_sys_io() { return real; }

}  // namespace daqsplit
