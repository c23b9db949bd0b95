#include "system/platform.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
// windows.h first: shellapi.h needs its definitions.
#include <windows.h>
#include <shellapi.h>
#else
#include <sched.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#endif

#include "system/sys_io.h"

#ifdef _WIN32
// The runtime's arguments, which the program does not use, are not expanded
// either: no wildcard is looked up.
extern "C" {
int _dowildcard = 0;
}
#endif

namespace daqsplit {

#ifdef _WIN32

int process_id() { return _getpid(); }

// Windows files have no owner by number.
unsigned process_user() { return 0; }

void pause_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

int read_file_state(int fd, file_state& state)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    state = file_state();
    if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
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
    state.device = info.dwVolumeSerialNumber;
    state.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return 0;
}

std::int64_t file_time_now()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

bool console_is_own()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

bool is_open(int fd) { return _get_osfhandle(fd) != -1; }

void use_binary_console()
{
    for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
}

std::vector<std::string> program_arguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<size_t>(n > 0 ? n : 1), '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, words[i], -1, &word[0], n, nullptr, nullptr);
        word.pop_back();  // the terminating zero
        arguments.push_back(std::move(word));
    }
    LocalFree(words);
    return arguments;
}

unsigned usable_cpus()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return std::max<unsigned>(1, info.dwNumberOfProcessors);
    }
    return static_cast<unsigned>(__builtin_popcountll(static_cast<unsigned long long>(process)));
}

// No separator: npos + 1 is 0.
size_t directory_length(std::string_view path) { return path.find_last_of("/\\") + 1; }

link_chain final_target(const std::string& path) { return {path, std::string()}; }

#else

int process_id() { return static_cast<int>(getpid()); }

unsigned process_user() { return static_cast<unsigned>(geteuid()); }

void pause_ms(int ms)
{
    struct timespec step = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&step, nullptr);
}

int read_file_state(int fd, file_state& state)
{
    struct stat st;
    if (sys.fstat(fd, &st) != 0) return errno;
    constexpr std::int64_t NS = 1000000000;
    state.regular = S_ISREG(st.st_mode);
    state.size = st.st_size;
    state.modified = st.st_mtim.tv_sec * NS + st.st_mtim.tv_nsec;
    state.changed = st.st_ctim.tv_sec * NS + st.st_ctim.tv_nsec;
    state.links = static_cast<std::int64_t>(st.st_nlink);
    state.device = static_cast<std::uint64_t>(st.st_dev);
    state.inode = static_cast<std::uint64_t>(st.st_ino);
    return 0;
}

std::int64_t file_time_now()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * FILE_TIME_PER_SECOND + now.tv_nsec;
}

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool console_is_own() { return false; }

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

void use_binary_console() {}

std::vector<std::string> program_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

unsigned usable_cpus()
{
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// No separator: npos + 1 is 0.
size_t directory_length(std::string_view path) { return path.find_last_of('/') + 1; }

int folder_state(const std::string& path, struct stat& st)
{
    std::string folder = path.substr(0, directory_length(path));
    return sys.stat(folder.empty() ? "." : folder.c_str(), &st) != 0 ? errno : 0;
}

namespace {

// Whether the kernel's protection of shared folders would follow the link
// `at`, whose status is `link`.
bool followed_as_the_kernel_would(const std::string& at, const struct stat& link)
{
    struct stat st;
    if (folder_state(at, st) != 0) return true;
    bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

}  // namespace

link_chain final_target(const std::string& path)
{
    // As many links as the system follows; a longer chain fails when the
    // file is opened.
    constexpr int MAX_LINKS = 40;
    link_chain chain{path, std::string()};
    std::string& at = chain.place;
    std::string to(4096, '\0');
    for (int link = 0; link < MAX_LINKS; ++link) {
        struct stat st;
        if (sys.lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (!followed_as_the_kernel_would(at, st)) {
            chain.planted = at;
            break;
        }
        ssize_t n = sys.readlink(at.c_str(), &to[0], to.size());
        if (n < 0 || static_cast<size_t>(n) == to.size()) break;  // no link, or one no name holds
        std::string next = to.substr(0, static_cast<size_t>(n));
        at = next[0] == '/' ? next : at.substr(0, directory_length(at)) + next;
    }
    return chain;
}

#endif

change_seen change_while_read(const file_state& before, const file_state& after, const read_span& read)
{
    if (!before.regular) return change_seen::none;
    bool renamed_over = after.links == 0 && before.links > 0;
    if (before.regular != after.regular || before.size != after.size || before.modified != after.modified ||
        (before.changed != after.changed && !renamed_over)) {
        return change_seen::changed;
    }
    if (read.leased) return change_seen::none;
    // FAT keeps times in steps of two seconds.
    auto in_steps_of = [&](std::int64_t step) { return before.modified % step == 0 && before.changed % step == 0; };
    std::int64_t step = in_steps_of(2 * FILE_TIME_PER_SECOND) ? 2 * FILE_TIME_PER_SECOND : FILE_TIME_PER_SECOND;
    if (!in_steps_of(FILE_TIME_PER_SECOND)) return change_seen::none;
    // A time ahead of the clock (a PC's clock behind a share's) is no
    // write during the read.
    bool during = before.modified >= read.began - read.began % step && before.modified < read.ended + step;
    return during ? change_seen::just_before : change_seen::none;
}

std::string name_hash(std::string_view name)
{
    std::uint64_t hash = 0xcbf29ce484222325;
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3;
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4) text += HEX[(hash >> shift) & 15];
    return text;
}

void use_extended_precision()
{
#if defined(__i386__) || defined(__x86_64__)
    // The precision control, bits 8 and 9 of the x87 control word: both set
    // for the 64-bit significand. Set directly: _controlfp cannot set it on
    // x86-64, where Windows starts every thread with 53 bits. Linux starts
    // with 64, but code that changed it may have started this thread.
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    word |= 0x300;
    __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

}  // namespace daqsplit
