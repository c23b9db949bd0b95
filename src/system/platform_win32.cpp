// What the tool needs of Windows: its process, its console, its file
// states and names.
#include "system/platform.h"

#include <algorithm>
#include <cerrno>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
// windows.h first: shellapi.h needs its definitions.
#include <windows.h>
#include <shellapi.h>

#include "system/sys_io.h"

// The runtime's arguments, which the program does not use, are not expanded
// either: no wildcard is looked up.
extern "C" {
int _dowildcard = 0;
}

namespace daqsplit {

int process_id() { return _getpid(); }

// Windows files have no owner by number.
unsigned process_user() { return 0; }

void pause_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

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

int folder_state(const std::string&, struct stat&) { return ENOSYS; }

bool names_a_device(std::string_view file)
{
    // Up to the first dot, blanks before it left off, as Windows reads it.
    std::string_view stem = file.substr(0, file.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper;
    for (char c : stem) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

bool may_replace(const std::string&, const struct stat&) { return true; }

}  // namespace daqsplit
