// Every system call that a conversion or the dialogue makes on files and the
// console goes through this table, so a test can swap in its own functions
// and make any call fail. Only start-up's few calls (platform.h, main), the
// signal handlers' own removals and the queries of the process itself (its
// CPUs, whether a descriptor is a terminal) go to the system directly.
// On Windows, a call that another program's open handle refuses (a sharing
// or lock violation) fails with EBUSY, and opening a folder as a file with
// EISDIR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

#include "system/platform.h"

namespace daqsplit {

// A flag of sys.open: on Windows no other handle may write the file while
// it is open, and a file another holds open for writing fails with EBUSY;
// elsewhere no flag at all.
// And one that asks for the right to delete the file too (Windows), so that
// a file that another program holds open without delete sharing, which
// could not be replaced, fails as a file that may not be written; held on
// a temporary, such a handle keeps any program that shares no deleting
// from opening it.
#ifdef _WIN32
constexpr int OPEN_DENY_WRITERS = 0x1000000;
constexpr int OPEN_TO_REPLACE = 0x2000000;
#else
constexpr int OPEN_DENY_WRITERS = 0;
constexpr int OPEN_TO_REPLACE = 0;
#endif

struct sys_io {
    // On Windows, _O_TEMPORARY opens a lock file: shared with no other
    // handle, removed when the last is closed, and failing with EBUSY while
    // another holds it.
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t n);
    // Reads from `offset` without moving the file's position, so that
    // threads can read one file side by side.
    ssize_t (*pread)(int fd, void* buf, size_t n, std::int64_t offset);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* st);
    // What a write changes of the open file `fd` (file_state, platform.h),
    // as finely as the system keeps it; 0 or an errno.
    int (*state_of)(int fd, file_state& state);
    int (*stat)(const char* path, struct stat* st);
    // The status of `path` itself where it is a symbolic link; where files
    // have no links (Windows), as stat.
    int (*lstat)(const char* path, struct stat* st);
    // The target of the symbolic link `path`, as readlink gives it; where
    // files have no links (Windows), fails with EINVAL.
    ssize_t (*readlink)(const char* path, char* buf, size_t n);
    // The names in the folder `path`, "." and ".." left out. Returns 0 or
    // an errno.
    int (*list_folder)(const char* path, std::vector<std::string>& names);
    // Takes (`take`) or gives back a read lease on `fd`, with `signal` to
    // tell of its break, as fcntl F_SETLEASE does; EAGAIN while another
    // process holds the file open for writing. Where the system has no
    // leases (but Linux), fails with ENOSYS.
    int (*read_lease)(int fd, bool take, int signal);
    // An exclusive lock on the open file, waited for where `wait` says so,
    // as flock gives it; Windows takes its turns by _O_TEMPORARY instead,
    // and this fails with ENOSYS there.
    int (*lock)(int fd, bool wait);
    // Writes at `offset` without moving the file's position.
    ssize_t (*pwrite)(int fd, const void* buf, size_t n, std::int64_t offset);
    // The calls on a plain name within the open folder `folder`, never
    // through a link: where the name is one, fstatat tells of the link
    // itself and openat fails. Only the run's record acts through them; on
    // Windows, which keeps no record, they fail with ENOSYS.
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    int (*fstatat)(int folder, const char* name, struct stat* st);
    int (*renameat)(int folder, const char* from, const char* to);
    int (*unlinkat)(int folder, const char* name);
    // Whether `fd` is a file on a network file system, whose client may
    // refuse a lease for reasons of its own (no delegation, no oplock).
    bool (*on_network)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    // Gives the file `to` the extended attributes of `from`, its access
    // control list among them (on Windows its DACL), as far as the process
    // may set them; 0 or an errno.
    int (*copy_attributes)(const char* from, const char* to);
    // Where files have no owner (Windows), does nothing.
    int (*fchown)(int fd, unsigned owner, unsigned group);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* existing, const char* name);
    int (*unlink)(const char* path);
    // Starts writing `n` bytes from `offset` to the disk and returns at
    // once; where the system has no such call, does nothing.
    int (*start_writeback)(int fd, std::int64_t offset, std::int64_t n);
    // Lets the system drop the file's cached pages (the file is unchanged);
    // where it has no such call, does nothing.
    int (*drop_cached)(int fd);
};

// The table in force; starts as the real system calls.
extern sys_io sys;

// The real system calls, for restoring `sys` after a test.
const sys_io& real_sys_io();

// The platform's own calls (sys_io_posix.cpp, sys_io_win32.cpp), of which
// real_sys_io() keeps one table.
sys_io system_calls();

#ifdef _WIN32
// A UTF-8 file name as the file calls take it: UTF-16, a long one behind
// the \\?\ prefix.
std::wstring wide_path(const char* name);
#endif

// Writes all `n` bytes through `sys`, again after an interruption. Returns
// 0 or an errno.
int write_all(int fd, const void* data, size_t n);

}  // namespace daqsplit
