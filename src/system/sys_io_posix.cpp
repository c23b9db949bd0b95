// The file calls on POSIX systems, with Linux's leases, extended attributes
// and write-back where it has them.
#include "system/sys_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#ifdef __linux__
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif
#include <unistd.h>
#include <vector>

namespace daqsplit {
namespace {

int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t sys_pread(int fd, void* buf, size_t n, std::int64_t offset)
{
    return ::pread(fd, buf, n, static_cast<off_t>(offset));
}

int sys_stat(const char* path, struct stat* st) { return ::stat(path, st); }

int sys_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }

int sys_lock(int fd, bool wait) { return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)); }

ssize_t sys_pwrite(int fd, const void* buf, size_t n, std::int64_t offset)
{
    return ::pwrite(fd, buf, n, static_cast<off_t>(offset));
}

int sys_openat(int folder, const char* name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags | O_NOFOLLOW, mode);
}

int sys_fstatat(int folder, const char* name, struct stat* st)
{
    return ::fstatat(folder, name, st, AT_SYMLINK_NOFOLLOW);
}

int sys_renameat(int folder, const char* from, const char* to) { return ::renameat(folder, from, folder, to); }

int sys_unlinkat(int folder, const char* name) { return ::unlinkat(folder, name, 0); }

// The kernel's NFS client refuses a lease where it holds no delegation,
// and its SMB clients where they hold no oplock.
bool sys_on_network(int fd)
{
#ifdef __linux__
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
        return true;
    default: return false;
    }
#else
    (void)fd;
    return false;
#endif
}

int sys_read_lease(int fd, bool take, int signal)
{
#ifdef __linux__
    if (take && ::fcntl(fd, F_SETSIG, signal) != 0) return -1;
    return ::fcntl(fd, F_SETLEASE, take ? F_RDLCK : F_UNLCK);
#else
    (void)fd, (void)take, (void)signal;
    errno = ENOSYS;
    return -1;
#endif
}

int sys_list_folder(const char* path, std::vector<std::string>& names)
{
    DIR* folder = ::opendir(*path != '\0' ? path : ".");
    if (folder == nullptr) return errno;
    while (const dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(folder);
    return 0;
}

int sys_copy_attributes(const char* from, const char* to)
{
#ifdef __linux__
    std::vector<char> names(4096);
    ssize_t length;
    while ((length = ::listxattr(from, names.data(), names.size())) < 0 && errno == ERANGE) {
        names.resize(names.size() * 2);
    }
    if (length < 0) return errno == ENOTSUP ? 0 : errno;
    static constexpr const char* ACCESS_ACL = "system.posix_acl_access";
    bool had_acl = false;
    std::vector<char> value(4096);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        ssize_t n;
        while ((n = ::getxattr(from, name, value.data(), value.size())) < 0 && errno == ERANGE) {
            value.resize(value.size() * 2);
        }
        // What the process may not set stays as the new file has it.
        if (n >= 0) ::setxattr(to, name, value.data(), static_cast<size_t>(n), 0);
        if (std::strcmp(name, ACCESS_ACL) == 0) had_acl = true;
    }
    // The new file took the folder's default access control list; a file
    // that had none keeps none, so that no one gains access by the run.
    if (!had_acl && ::removexattr(to, ACCESS_ACL) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
#else
    (void)from, (void)to;
#endif
    return 0;
}

int sys_fchown(int fd, unsigned owner, unsigned group)
{
    return ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
}

int sys_start_writeback(int fd, std::int64_t offset, std::int64_t n)
{
#ifdef __linux__
    return ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)n;
    return 0;
#endif
}

int sys_drop_cached(int fd)
{
#ifdef POSIX_FADV_DONTNEED
    return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
    (void)fd;
    return 0;
#endif
}

int sys_file_state(int fd, file_state& state)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    constexpr std::int64_t NS = 1000000000;
    state.regular = S_ISREG(st.st_mode);
    state.is_device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
    state.size = st.st_size;
    state.modified = st.st_mtim.tv_sec * NS + st.st_mtim.tv_nsec;
    state.changed = st.st_ctim.tv_sec * NS + st.st_ctim.tv_nsec;
    state.links = static_cast<std::int64_t>(st.st_nlink);
    state.device = static_cast<std::uint64_t>(st.st_dev);
    state.inode = static_cast<std::uint64_t>(st.st_ino);
#ifdef __linux__
    // Asked only where the times are whole seconds, as only there it counts.
    constexpr unsigned long FAT_MAGIC = 0x4d44;  // vfat and msdos
    struct statfs fs;
    state.two_second_times = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0 && ::fstatfs(fd, &fs) == 0 &&
                             static_cast<unsigned long>(fs.f_type) == FAT_MAGIC;
#endif
    return 0;
}

}  // namespace

// The table, filled by name.
sys_io system_calls()
{
    sys_io calls{};
    calls.open = sys_open;
    calls.read = ::read;
    calls.pread = sys_pread;
    calls.write = ::write;
    calls.close = ::close;
    calls.fstat = ::fstat;
    calls.state_of = sys_file_state;
    calls.stat = sys_stat;
    calls.lstat = sys_lstat;
    calls.readlink = ::readlink;
    calls.list_folder = sys_list_folder;
    calls.read_lease = sys_read_lease;
    calls.lock = sys_lock;
    calls.pwrite = sys_pwrite;
    calls.openat = sys_openat;
    calls.fstatat = sys_fstatat;
    calls.renameat = sys_renameat;
    calls.unlinkat = sys_unlinkat;
    calls.on_network = sys_on_network;
    calls.fchmod = ::fchmod;
    calls.copy_attributes = sys_copy_attributes;
    calls.fchown = sys_fchown;
    calls.rename = ::rename;
    calls.link = ::link;
    calls.unlink = ::unlink;
    calls.start_writeback = sys_start_writeback;
    calls.drop_cached = sys_drop_cached;
    return calls;
}

}  // namespace daqsplit
