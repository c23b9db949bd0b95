// What the tool needs of a POSIX system: its process, its terminal, its
// file states and the links of its names.
#include "system/platform.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "system/sys_io.h"

namespace daqsplit {

int process_id() { return static_cast<int>(getpid()); }

unsigned process_user() { return static_cast<unsigned>(geteuid()); }

void pause_ms(int ms)
{
    struct timespec step = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&step, nullptr);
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

bool names_a_device(std::string_view) { return false; }

bool may_replace(const std::string& place, const struct stat& st)
{
    struct stat folder;
    if (folder_state(place, folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return true;
    uid_t user = geteuid();
    return user == 0 || st.st_uid == user || folder.st_uid == user;
}

}  // namespace daqsplit
