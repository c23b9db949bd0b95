// Turns on Windows: the lock file is opened to be deleted when its last
// handle closes, shared with no other handle, so that it goes with its
// process however that ends.
#include "replacement/turn_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

#include "system/platform.h"
#include "system/sys_io.h"

namespace daqsplit {

bool turn_lock::take_one(std::string path, const std::function<void()>& waiting, bool)
{
    // The file is the lock; it goes when the last handle on it is closed,
    // also when the process is ended. Between that and its removal, it
    // refuses access for a moment.
    int waited_ms = 0;
    for (int denied = 0, absent = 0; denied < 100;) {
        int fd = sys.open(path.c_str(), _O_RDWR | _O_CREAT | _O_TEMPORARY, 0);
        if (fd >= 0) {
            auto held = std::make_unique<lock>();
            held->path = std::move(path);
            held->fd = fd;
            locks_.push_back(std::move(held));
            return true;
        }
        int error = errno;
        if (error == EACCES) {
            // No lock file there, going or not: the folder refuses new
            // files, which the conversion tells; there is no turn to wait
            // for. Once more first, should one have just gone.
            struct stat st;
            if (sys.stat(path.c_str(), &st) != 0 && errno == ENOENT) {
                if (++absent < 2) continue;
                no_turn_ = error;
                no_turn_name_ = std::move(path);
                return true;
            }
            ++denied;
        } else if (error != EBUSY) {
            no_turn_ = error;
            no_turn_name_ = std::move(path);
            return true;
        }
        if (waited_ms < QUIET_WAIT_MS && (waited_ms += POLL_MS) >= QUIET_WAIT_MS && waiting) waiting();
        pause_ms(POLL_MS);
    }
    no_turn_ = EBUSY;
    no_turn_name_ = std::move(path);
    return true;
}

std::vector<left_file> turn_lock::end()
{
    for (const auto& held : locks_) sys.close(held->fd);
    locks_.clear();
    return {};
}

}  // namespace daqsplit
