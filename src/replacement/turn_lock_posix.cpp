// Turns on POSIX systems: an exclusive flock on a lock file that the turn
// removes when it ends.
#include "replacement/turn_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "system/platform.h"
#include "system/signal_cleanup.h"
#include "system/sys_io.h"

namespace daqsplit {
namespace {

// Whether `fd` is still the file named `path` (1) or not (0): the turn
// before removes it when it ends, and whoever waited on it then locks a new
// one. -1 where that cannot be told.
int still_named(int fd, const std::string& path)
{
    struct stat locked;
    struct stat named;
    if (sys.fstat(fd, &locked) != 0) return -1;
    if (sys.stat(path.c_str(), &named) != 0) return errno == ENOENT ? 0 : -1;
    return locked.st_dev == named.st_dev && locked.st_ino == named.st_ino ? 1 : 0;
}

}  // namespace

void turn_lock::give_up(int fd, bool made, std::string& path, int error)
{
    // What this run made goes again, or is reported when the turn ends;
    // moved, as an allocation could fail here.
    if (made && sys.unlink(path.c_str()) != 0 && errno != ENOENT) left_.push_back({path, errno});
    sys.close(fd);
    no_turn_ = error;
    no_turn_name_ = std::move(path);
}

bool turn_lock::take_one(std::string name, const std::function<void()>& waiting, bool wait)
{
    // Room first: nothing is allocated between a lock file's making and
    // its registration.
    locks_.reserve(locks_.size() + 1);
    auto made = std::make_unique<lock>();
    made->path = std::move(name);
    std::string& path = made->path;
    for (;;) {
        int fd = -1;
        {
            // Made, locked and registered while the signals wait, so that
            // none leaves a lock file behind.
            signals_deferred deferred;
            bool created = true;
            // Made as the section files are made, so that the others of a
            // group that shares the folder may take their turns on it too;
            // a lock is taken through a descriptor for reading, which any
            // lock file's mode allows its users.
            fd = sys.open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) {
                created = false;
                // Never through a link, and only a regular file: anything
                // else there is no lock file of a conversion.
                fd = sys.open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
                if (fd < 0 && errno == ENOENT) continue;  // just removed: make it anew
                if (fd < 0 && (errno == ELOOP || errno == EISDIR)) {
                    refused_ = std::move(path);
                    return false;
                }
                struct stat st;
                if (fd >= 0 && (sys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                    sys.close(fd);
                    refused_ = std::move(path);
                    return false;
                }
            }
            if (fd < 0) {
                no_turn_ = errno;
                no_turn_name_ = std::move(path);
                return true;
            }
            if (sys.lock(fd, false) == 0) {
                if (locked(fd, made, created)) return true;
                continue;
            }
            if (errno != EWOULDBLOCK) {
                // No locks on this file system: no turn can be had.
                give_up(fd, created, path, errno);
                return true;
            }
            if (!wait) {
                sys.close(fd);
                no_turn_ = EWOULDBLOCK;
                no_turn_name_ = std::move(path);
                return true;
            }
        }
        // Another conversion has the turn: waited for with the signals
        // free, so that Ctrl-C still ends this one; in silence only for
        // a moment, so that a wait on a stopped conversion is seen.
        if (!wait_for(fd, waiting)) {
            give_up(fd, false, path, errno);
            return true;
        }
        signals_deferred deferred;
        if (locked(fd, made, false)) return true;
    }
}

bool turn_lock::locked(int fd, std::unique_ptr<lock>& made, bool created)
{
    int named = still_named(fd, made->path);
    if (named > 0) return hold(fd, std::move(made));
    if (named < 0) {
        give_up(fd, created, made->path, errno != 0 ? errno : EIO);
        return true;
    }
    sys.close(fd);
    return false;
}

bool turn_lock::wait_for(int fd, const std::function<void()>& waiting)
{
    for (int waited_ms = 0; waited_ms < QUIET_WAIT_MS; waited_ms += POLL_MS) {
        if (sys.lock(fd, false) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        pause_ms(POLL_MS);
    }
    if (waiting) waiting();
    int locked;
    do {
        locked = sys.lock(fd, true);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

bool turn_lock::hold(int fd, std::unique_ptr<lock> held)
{
    held->fd = fd;
    if (keep_removable(held->path.c_str()) != 0) {
        // Unregistered, a signal could leave it behind: no turn rather
        // than that.
        give_up(fd, true, held->path, EMFILE);
        return true;
    }
    locks_.push_back(std::move(held));
    return true;
}

std::vector<left_file> turn_lock::end()
{
    // Removed while it is held: whoever waits on it then makes a new one.
    std::vector<left_file> left = std::move(left_);
    left_.clear();
    unsigned user = process_user();
    for (const auto& held : locks_) {
        {
            signals_deferred deferred;
            if (sys.unlink(held->path.c_str()) != 0) {
                int error = errno;
                // Another user's, in a folder where only its owner may
                // remove it: it stays for the next turn, as it should.
                struct stat st;
                bool others = (error == EPERM || error == EACCES) && sys.fstat(held->fd, &st) == 0 &&
                              static_cast<unsigned>(st.st_uid) != user;
                if (!others) left.push_back({held->path, error});
            }
            forget_removable(held->path.c_str());
        }
        sys.close(held->fd);
    }
    locks_.clear();
    return left;
}

}  // namespace daqsplit
