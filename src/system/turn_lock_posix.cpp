// Turns on POSIX systems: an exclusive flock on a lock file that the turn
// removes when it ends, holding the record of the run.
#include "system/turn_lock.h"

#include <algorithm>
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

// What a record may be at the most: three entries of long names.
constexpr size_t RECORD_MAX = 64 * 1024;

}  // namespace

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

// The whole content of the lock file `fd`, as a killed run left it.
std::string content_of(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = sys.read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() + static_cast<size_t>(n) > RECORD_MAX) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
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
        bool writable = true;
        {
            // Made, locked and registered while the signals wait, so that
            // none leaves a lock file behind.
            signals_deferred deferred;
            bool created = true;
            // Made as the section files are made, so that the others of a
            // group that shares the folder may take their turns on it too.
            fd = sys.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) {
                created = false;
                // Never through a link, and only a regular file: anything
                // else there is no lock file of a conversion. One that only
                // its maker may write still takes a lock for reading.
                int flags = O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
                fd = sys.open(path.c_str(), O_RDWR | flags, 0);
                if (fd < 0 && errno == EACCES) {
                    writable = false;
                    fd = sys.open(path.c_str(), O_RDONLY | flags, 0);
                }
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
                int named = still_named(fd, path);
                if (named > 0) return hold(fd, writable, std::move(made));
                if (named < 0) {
                    give_up(fd, created, path, errno != 0 ? errno : EIO);
                    return true;
                }
                sys.close(fd);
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
        int named = still_named(fd, path);
        if (named > 0) return hold(fd, writable, std::move(made));
        if (named < 0) {
            give_up(fd, false, path, errno != 0 ? errno : EIO);
            return true;
        }
        sys.close(fd);
    }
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

bool turn_lock::hold(int fd, bool writable, std::unique_ptr<lock> held)
{
    held->fd = fd;
    held->writable = writable;
    if (keep_removable(held->path.c_str()) != 0) {
        // Unregistered, a signal could leave it behind: no turn rather
        // than that.
        give_up(fd, true, held->path, EMFILE);
        return true;
    }
    locks_.push_back(std::move(held));
    locks_.back()->found = content_of(fd);
    return true;
}

std::vector<recovery_step> turn_lock::recover_killed_runs()
{
    std::vector<run_record> runs;
    std::vector<recovery_step> steps;
    unsigned user = process_user();
    size_t taken = locks_.size();
    for (size_t i = 0; i < taken; ++i) {
        lock& held = *locks_[i];
        if (held.found.empty()) continue;
        run_record record;
        struct stat st;
        bool readable = decode(held.found, record);
        // Only a record of this user's, in a lock file of its own, is acted
        // on: anyone may write a lock file in a shared folder.
        bool ours = readable && sys.fstat(held.fd, &st) == 0 && st.st_uid == user && record.owner == user;
        if (!ours) {
            steps.push_back({readable ? recovery_step::what::others : recovery_step::what::unreadable, held.path,
                             std::string(), 0});
            held.kept = true;
            forget_removable(held.path.c_str());
            continue;
        }
        auto same = std::find_if(runs.begin(), runs.end(), [&](const run_record& r) { return r.run == record.run; });
        if (same == runs.end()) {
            runs.push_back(std::move(record));
        } else {
            same->phase = std::min(same->phase, record.phase);
        }
    }
    for (const run_record& run : runs) {
        bool all = true;
        for (const record_entry& entry : run.entries) {
            std::string name = lock_name(entry.target);
            if (holds(name)) continue;
            size_t before = locks_.size();
            if (!take_one(name, {}, false) || locks_.size() == before) {
                // Another conversion is at work on one of its files: it
                // is left to that one.
                refused_.clear();
                no_turn_ = 0;
                no_turn_name_.clear();
                all = false;
                break;
            }
            // A record of yet another run there stays for its own turn.
            lock& extra = *locks_.back();
            run_record other;
            if (!extra.found.empty() && (!decode(extra.found, other) || other.run != run.run)) {
                extra.kept = true;
                forget_removable(extra.path.c_str());
            }
        }
        if (!all) continue;
        std::vector<recovery_step> done = recover(run);
        steps.insert(steps.end(), done.begin(), done.end());
    }
    return steps;
}

int turn_lock::keep_record(const run_record& record)
{
    std::string text = encode(record);
    int error = 0;
    for (const auto& held : locks_) {
        if (held->kept || !held->writable) continue;
        if (sys.rewrite(held->fd, text.data(), text.size()) != 0 && error == 0) error = errno;
    }
    return error;
}

std::vector<turn_lock::left_file> turn_lock::end()
{
    // Removed while it is held: whoever waits on it then makes a new one.
    std::vector<left_file> left = std::move(left_);
    left_.clear();
    for (const auto& held : locks_) {
        if (!held->kept) {
            signals_deferred deferred;
            if (sys.unlink(held->path.c_str()) != 0) left.push_back({held->path, errno});
            forget_removable(held->path.c_str());
        }
        sys.close(held->fd);
    }
    locks_.clear();
    return left;
}

}  // namespace daqsplit
