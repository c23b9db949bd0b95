#include "system/platform.h"

#include <algorithm>
#include <thread>

#ifdef _WIN32
#include <float.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace daqsplit {

#ifdef _WIN32

int process_id() { return _getpid(); }

bool is_terminal(int fd) { return _isatty(fd) != 0; }

bool is_open(int fd) { return _get_osfhandle(fd) != -1; }

void use_binary_console()
{
    for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
}

void use_extended_precision()
{
#if defined(__i386__) || defined(_M_IX86)
    _controlfp(_PC_64, _MCW_PC);
#endif
}

unsigned usable_cpus()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
        return std::max(1u, std::thread::hardware_concurrency());
    }
    return static_cast<unsigned>(__builtin_popcountll(static_cast<unsigned long long>(process)));
}

// No separator: npos + 1 is 0.
size_t directory_length(std::string_view path) { return path.find_last_of("/\\") + 1; }

#else

int process_id() { return static_cast<int>(getpid()); }

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

void use_binary_console() {}

// Linux starts processes with the x87 unit at full precision.
void use_extended_precision() {}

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

#endif

}  // namespace daqsplit
