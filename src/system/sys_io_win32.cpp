// The file and console calls on Windows, by their Unicode names, with the
// errors mapped as sys_io.h says.
#include "system/sys_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

namespace daqsplit {
namespace {

int errno_from(DWORD error);
int errno_from_last_error() { return errno_from(GetLastError()); }

// Names are UTF-8 inside the tool and UTF-16 for Windows, so that letters
// beyond the PC's code page reach their files. Bytes that are not UTF-8
// are taken in the ANSI code page, as the narrow calls would take them.
std::wstring wide(const char* text, int size = -1)
{
    for (UINT page : {UINT{CP_UTF8}, UINT{CP_ACP}}) {
        DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int n = MultiByteToWideChar(page, flags, text, size, nullptr, 0);
        if (n <= 0) continue;
        std::wstring converted(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(page, flags, text, size, &converted[0], n);
        if (size < 0) converted.pop_back();  // the terminating zero
        return converted;
    }
    return std::wstring();
}

// A file's name as the file calls take it. A full path of MAX_PATH
// characters or more fails on every Windows without the \\?\ prefix (and
// Windows 10 takes one only where a policy allows long paths), and a
// temporary's name is longer than its section file's: such a name goes as
// its full path behind the prefix, which every Windows NT takes, up to
// 32,767 characters. A shorter one goes as it is.
std::wstring file_name(const char* path)
{
    // A folder's limit is 12 characters less than a file's.
    constexpr DWORD SHORT_BELOW = MAX_PATH - 12;
    std::wstring name = wide(path);
    DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0 || n < SHORT_BELOW) return name;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(name.c_str(), n, &full[0], nullptr);
    if (n == 0 || n >= full.size()) return name;
    full.resize(n);
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return full;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The C runtime's descriptors, in binary mode and not inherited by child
// processes, over files opened by the Windows API with delete sharing, so
// that a temporary can be removed while it is open (by the Ctrl-C handler).
int sys_open(const char* path, int flags, mode_t)
{
    DWORD access = (flags & _O_ACCMODE) == _O_RDONLY   ? GENERIC_READ
                   : (flags & _O_ACCMODE) == _O_WRONLY ? GENERIC_WRITE
                                                       : GENERIC_READ | GENERIC_WRITE;
    if (flags & OPEN_TO_REPLACE) access |= DELETE;
    DWORD creation = OPEN_EXISTING;
    if ((flags & _O_CREAT) && (flags & _O_EXCL)) {
        creation = CREATE_NEW;
    } else if (flags & _O_CREAT) {
        creation = (flags & _O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if (flags & _O_TRUNC) {
        creation = TRUNCATE_EXISTING;
    }
    bool lock_file = (flags & _O_TEMPORARY) != 0;
    bool alone = (flags & OPEN_DENY_WRITERS) != 0;
    DWORD sharing = lock_file ? 0 : alone ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                           : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD attributes = lock_file ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL;
    std::wstring name = file_name(path);
    HANDLE file = CreateFileW(name.c_str(), access, sharing, nullptr, creation, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Windows opens no folder as a file, and says only that access is
        // denied.
        DWORD error = GetLastError();
        DWORD found = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(name.c_str()) : 0;
        bool folder = found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY);
        errno = folder ? EISDIR : errno_from(error);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), (flags & _O_ACCMODE) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

// Typed at a console, text comes as UTF-16 and goes on as UTF-8, so that
// a name typed beyond the PC's code page finds its file as it would given
// on the command line. A unit takes at most 3 bytes in UTF-8, a pair of
// them 4; the first of a pair at the end of one read waits for the other.
ssize_t read_console(HANDLE handle, void* buf, size_t n)
{
    static wchar_t waiting_half = 0;
    constexpr DWORD UNITS = 1024;
    wchar_t units[UNITS];
    DWORD room = static_cast<DWORD>(std::min<size_t>(n / 3, UNITS));
    for (;;) {
        DWORD count = 0;
        if (waiting_half != 0) {
            units[count++] = waiting_half;
            waiting_half = 0;
        }
        DWORD read = 0;
        if (!ReadConsoleW(handle, units + count, room - count, &read, nullptr)) {
            errno = errno_from_last_error();
            return -1;
        }
        count += read;
        if (read > 0 && units[count - 1] >= 0xD800 && units[count - 1] < 0xDC00) waiting_half = units[--count];
        if (count > 0 || read == 0) {
            return WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), static_cast<char*>(buf),
                                       static_cast<int>(n), nullptr, nullptr);
        }
    }
}

ssize_t sys_read(int fd, void* buf, size_t n)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (n >= 6 && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) return read_console(handle, buf, n);
    return _read(fd, buf, static_cast<unsigned>(n));
}

// A console shows text in its own code page: there, text goes as UTF-16, so
// that a message names a file as it is called.
ssize_t sys_write(int fd, const void* buf, size_t n)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::wstring text = wide(static_cast<const char*>(buf), static_cast<int>(n));
        DWORD written = 0;
        if (!text.empty() && WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
            return static_cast<ssize_t>(n);
        }
    }
    // The runtime's _write can report a full disk with a stale error.
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!WriteFile(handle, buf, size, &written, nullptr)) {
        errno = errno_from_last_error();
        return -1;
    }
    return static_cast<ssize_t>(written);
}

ssize_t sys_pread(int fd, void* buf, size_t n, std::int64_t offset)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD read = 0;
    if (!ReadFile(handle, buf, static_cast<DWORD>(std::min<size_t>(n, 1u << 30)), &read, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        errno = errno_from_last_error();
        return -1;
    }
    return static_cast<ssize_t>(read);
}

int sys_close(int fd) { return _close(fd); }

int sys_fstat(int fd, struct stat* st) { return fstat(fd, st); }

// By a descriptor, so that the name is taken as every other one is.
int sys_stat(const char* path, struct stat* st)
{
    int fd = sys_open(path, _O_RDONLY, 0);
    if (fd < 0) return -1;
    int done = fstat(fd, st);
    int error = errno;
    _close(fd);
    errno = error;
    return done;
}

ssize_t sys_readlink(const char*, char*, size_t)
{
    errno = EINVAL;
    return -1;
}

int sys_lock(int, bool)
{
    errno = ENOSYS;
    return -1;
}

// The run's record is kept on POSIX systems only.
template <class R, class... Args>
R no_record(Args...)
{
    errno = ENOSYS;
    return static_cast<R>(-1);
}

// Windows takes no leases to ask of a network's client.
bool sys_on_network(int) { return false; }

int sys_read_lease(int, bool, int)
{
    errno = ENOSYS;
    return -1;
}

std::string narrow(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string converted(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &converted[0], n, nullptr, nullptr);
    converted.pop_back();  // the terminating zero
    return converted;
}

int sys_list_folder(const char* path, std::vector<std::string>& names)
{
    std::wstring pattern = file_name(*path != '\0' ? path : ".") + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return errno_from_last_error();
    do {
        std::string name = narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

// The DACL: whom the file lets read and write it.
int sys_copy_attributes(const char* from, const char* to)
{
    std::wstring source = file_name(from);
    DWORD size = 0;
    GetFileSecurityW(source.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return 0;
    std::vector<unsigned char> descriptor(size);
    if (!GetFileSecurityW(source.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) return 0;
    SetFileSecurityW(file_name(to).c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
    return 0;
}

// Windows files have no permission bits or owner to carry over.
int sys_fchmod(int, mode_t) { return 0; }

int sys_fchown(int, unsigned, unsigned) { return 0; }

// A sharing or lock violation is EBUSY: another program's handle keeps the
// file from this use.
int errno_from(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return EPERM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    default: return EIO;
    }
}

int win32_result(BOOL done)
{
    if (done) return 0;
    errno = errno_from_last_error();
    return -1;
}

// Another program's handle (an indexer, a sync client or a virus scanner
// that opened a new file to read it) keeps a file from being renamed or
// removed while it is open, mostly for a moment: such a call is tried
// again in small steps for a while, as Windows tools do.
constexpr int HELD_WAIT_MS = 500;
constexpr int HELD_STEP_MS = 20;

template <class Call>
BOOL again_while_held(Call call)
{
    for (int waited = 0;; waited += HELD_STEP_MS) {
        if (call()) return TRUE;
        DWORD error = GetLastError();
        bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!held || waited >= HELD_WAIT_MS) {
            SetLastError(error);
            return FALSE;
        }
        Sleep(HELD_STEP_MS);
    }
}

// Replaces an existing target, as rename does on POSIX systems. A target
// that another program holds open, though with delete sharing, is refused
// as access denied: where it is no read-only file and may be opened for
// deleting, that is a handle elsewhere, EBUSY.
int sys_rename(const char* from, const char* to)
{
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    std::wstring source = file_name(from);
    std::wstring target = file_name(to);
    if (again_while_held([&] { return MoveFileExW(source.c_str(), target.c_str(), flags); })) return 0;
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        DWORD attributes = GetFileAttributesW(target.c_str());
        HANDLE file = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)
                          ? INVALID_HANDLE_VALUE
                          : CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            error = ERROR_SHARING_VIOLATION;
        } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
            // Even the right to delete it is refused: another program holds
            // it open without delete sharing.
            error = ERROR_SHARING_VIOLATION;
        }
    }
    errno = errno_from(error);
    return -1;
}

int sys_link(const char* existing, const char* name)
{
    return win32_result(CreateHardLinkW(file_name(name).c_str(), file_name(existing).c_str(), nullptr));
}

int sys_unlink(const char* path)
{
    std::wstring name = file_name(path);
    return win32_result(again_while_held([&] { return DeleteFileW(name.c_str()); }));
}

int sys_start_writeback(int, std::int64_t, std::int64_t) { return 0; }

int sys_drop_cached(int) { return 0; }

// What a write changes of the open file, from its handle.
int sys_file_state(int fd, file_state& state)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    state = file_state();
    DWORD type = GetFileType(handle);
    state.is_device = type == FILE_TYPE_CHAR;
    if (type != FILE_TYPE_DISK) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return EIO;
    state.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    state.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    state.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    state.links = info.nNumberOfLinks;
    // The change time, where the system has the call (Windows Vista on).
    using query = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    static const auto get_information = reinterpret_cast<query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFileInformationByHandleEx")));
    struct {
        LARGE_INTEGER creation, access, write, change;
        DWORD attributes;
    } basic{};
    constexpr int FILE_BASIC_INFORMATION = 0;
    if (get_information != nullptr && get_information(handle, FILE_BASIC_INFORMATION, &basic, sizeof basic)) {
        state.changed = basic.change.QuadPart;
    }
    // Whether the volume is FAT its handle does not tell on every Windows.
    state.two_second_times = true;
    state.device = info.dwVolumeSerialNumber;
    state.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return 0;
}

}  // namespace

// The table, filled by name.
sys_io system_calls()
{
    sys_io calls{};
    calls.open = sys_open;
    calls.read = sys_read;
    calls.pread = sys_pread;
    calls.write = sys_write;
    calls.close = sys_close;
    calls.fstat = sys_fstat;
    calls.state_of = sys_file_state;
    calls.stat = sys_stat;
    calls.lstat = sys_stat;
    calls.readlink = sys_readlink;
    calls.list_folder = sys_list_folder;
    calls.read_lease = sys_read_lease;
    calls.lock = sys_lock;
    calls.pwrite = no_record<ssize_t, int, const void*, size_t, std::int64_t>;
    calls.openat = no_record<int, int, const char*, int, mode_t>;
    calls.fstatat = no_record<int, int, const char*, struct stat*>;
    calls.renameat = no_record<int, int, const char*, const char*>;
    calls.unlinkat = no_record<int, int, const char*>;
    calls.on_network = sys_on_network;
    calls.fchmod = sys_fchmod;
    calls.copy_attributes = sys_copy_attributes;
    calls.fchown = sys_fchown;
    calls.rename = sys_rename;
    calls.link = sys_link;
    calls.unlink = sys_unlink;
    calls.start_writeback = sys_start_writeback;
    calls.drop_cached = sys_drop_cached;
    return calls;
}

std::wstring wide_path(const char* name) { return file_name(name); }

}  // namespace daqsplit
