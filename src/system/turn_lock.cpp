#include "system/turn_lock.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include "system/platform.h"
#include "system/signal_cleanup.h"
#include "system/sys_io.h"

namespace daqsplit {
namespace {

std::string lock_name(const std::string& file)
{
    // Beside the link itself where it is not followed: the conversion then
    // refuses it, and nothing is made where it leads.
    std::string place = final_target(file).place;
    size_t directory = directory_length(place);
    std::string name = "daqsplit-" + place.substr(directory) + ".lock";
    // Still one per section file: named for a hash of its name.
    if (name.size() > NAME_MAX_BYTES) name = "daqsplit-" + name_hash(place.substr(directory)) + ".lock";
    return place.substr(0, directory) + name;
}

// How long a turn is waited for in silence.
constexpr int QUIET_WAIT_MS = 1000;
constexpr int POLL_MS = 20;

}  // namespace

#ifdef _WIN32

bool turn_lock::take(const std::string& file, const std::function<void()>& waiting)
{
    path_ = lock_name(file);
    // The file is the lock; it goes when the last handle on it is closed,
    // also when the process is ended. Between that and its removal, it
    // refuses access for a moment.
    int waited_ms = 0;
    for (int denied = 0, absent = 0; denied < 100;) {
        int fd = sys.open(path_.c_str(), _O_RDWR | _O_CREAT | _O_TEMPORARY, 0);
        if (fd >= 0) {
            fd_ = fd;
            return true;
        }
        if (errno == EACCES) {
            // No lock file there, going or not: the folder refuses new
            // files, which the conversion tells; there is no turn to wait
            // for. Once more first, should one have just gone.
            struct stat st;
            if (sys.stat(path_.c_str(), &st) != 0 && errno == ENOENT) {
                if (++absent == 2) return true;
                continue;
            }
            ++denied;
        } else if (errno != EBUSY) {
            return true;
        }
        if (waited_ms < QUIET_WAIT_MS && (waited_ms += POLL_MS) >= QUIET_WAIT_MS && waiting) waiting();
        Sleep(POLL_MS);
    }
    return true;
}

int turn_lock::end(std::string&)
{
    if (fd_ >= 0) sys.close(fd_);
    fd_ = -1;
    return 0;
}

#else

namespace {

// Whether `fd` is still the file named `path` (1) or not (0): the turn
// before removes it when it ends, and whoever waited on it then locks a new
// one. -1 where that cannot be told.
int still_named(int fd, const std::string& path)
{
    struct stat held;
    struct stat named;
    if (sys.fstat(fd, &held) != 0) return -1;
    if (sys.stat(path.c_str(), &named) != 0) return errno == ENOENT ? 0 : -1;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? 1 : 0;
}

}  // namespace

bool turn_lock::give_up(int fd, bool made, std::string& path)
{
    // What this run made goes again, or is reported when the turn ends;
    // moved, as an allocation could fail here.
    if (made && sys.unlink(path.c_str()) != 0 && errno != ENOENT) {
        left_error_ = errno;
        left_ = std::move(path);
    }
    sys.close(fd);
    return true;
}

bool turn_lock::take(const std::string& file, const std::function<void()>& waiting)
{
    std::string path = lock_name(file);
    for (;;) {
        int fd = -1;
        bool waited = false;
        {
            // Made, locked and registered while the signals wait, so that
            // none leaves a lock file behind.
            signals_held held;
            bool created = true;
            fd = sys.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) {
                created = false;
                // Never through a link, and only a regular file: anything
                // else there is no lock file of a conversion.
                fd = sys.open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
                if (fd < 0 && errno == ENOENT) continue;  // just removed: make it anew
                if (fd < 0 && (errno == ELOOP || errno == EISDIR)) return refuse(std::move(path));
                struct stat st;
                if (fd >= 0 && (sys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                    sys.close(fd);
                    return refuse(std::move(path));
                }
            }
            if (fd < 0) return true;
            if (sys.lock(fd, false) == 0) {
                int named = still_named(fd, path);
                if (named > 0) return hold(fd, std::move(path));
                if (named < 0) return give_up(fd, created, path);
            } else if (errno == EWOULDBLOCK) {
                waited = true;
            } else {
                // No locks on this file system: the conversion goes on
                // without, and leaves nothing.
                return give_up(fd, created, path);
            }
        }
        if (waited) {
            // Another conversion has the turn: waited for with the signals
            // free, so that Ctrl-C still ends this one; in silence only for
            // a moment, so that a wait on a stopped conversion is seen.
            if (!wait_for(fd, waiting)) {
                sys.close(fd);
                return true;
            }
            signals_held held;
            int named = still_named(fd, path);
            if (named > 0) return hold(fd, std::move(path));
            if (named < 0) return give_up(fd, false, path);
        }
        sys.close(fd);
    }
}

bool turn_lock::wait_for(int fd, const std::function<void()>& waiting)
{
    for (int waited_ms = 0; waited_ms < QUIET_WAIT_MS; waited_ms += POLL_MS) {
        if (sys.lock(fd, false) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        struct timespec step = {0, POLL_MS * 1000000L};
        nanosleep(&step, nullptr);
    }
    if (waiting) waiting();
    int locked;
    do {
        locked = sys.lock(fd, true);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

bool turn_lock::refuse(std::string path)
{
    refused_ = std::move(path);
    return false;
}

bool turn_lock::hold(int fd, std::string path)
{
    path_ = std::move(path);
    if (keep_removable(path_.c_str()) != 0) {
        // Unregistered, a signal could leave it behind: no turn rather
        // than that.
        give_up(fd, true, path_);
        path_.clear();
        return true;
    }
    fd_ = fd;
    return true;
}

int turn_lock::end(std::string& left)
{
    if (fd_ < 0) {
        left = std::move(left_);
        left_.clear();
        return std::exchange(left_error_, 0);
    }
    // Removed while it is held: whoever waits on it then makes a new one.
    int error = 0;
    {
        signals_held held;
        if (sys.unlink(path_.c_str()) != 0) error = errno;
        forget_removable(path_.c_str());
    }
    sys.close(fd_);
    fd_ = -1;
    if (error != 0) left = path_;
    return error;
}

#endif

turn_lock::~turn_lock()
{
    std::string left;
    end(left);
}

}  // namespace daqsplit
