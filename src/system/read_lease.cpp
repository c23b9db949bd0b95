#include "system/read_lease.h"

#include <cerrno>

#include "system/sys_io.h"

#ifdef __linux__
#include <atomic>
#include <csignal>
#include <fcntl.h>

#include "system/signal_cleanup.h"
#endif

namespace daqsplit {

#ifdef __linux__

namespace {

// One lease at a time: the measurement file of the conversion in progress.
std::atomic<int> leased{-1};
std::atomic<bool> lease_broken{false};
struct sigaction before_lease;

// The signal that tells of a break: the last real-time one, which nothing
// else here uses; sent by anyone else, it ends the process as before.
int break_signal() { return SIGRTMAX; }

extern "C" void lease_breaks(int signal, siginfo_t* info, void*)
{
    int saved = errno;
    int fd = leased.load();
    if (fd >= 0 && info != nullptr && info->si_fd == fd) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        lease_broken.store(true);
    } else {
        remove_removable_files();
        sigaction(signal, &before_lease, nullptr);
        raise(signal);
    }
    errno = saved;
}

}  // namespace

read_lease::read_lease(int fd) : fd_(fd)
{
    struct sigaction action {};
    action.sa_sigaction = lease_breaks;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&action.sa_mask);
    if (sigaction(break_signal(), &action, &before_lease) != 0) return;
    lease_broken.store(false);
    leased.store(fd);
    int taken = sys.read_lease(fd, true, break_signal());
    if (taken == 0) {
        taken_ = outcome::held;
        return;
    }
    taken_ = errno == EAGAIN ? outcome::writers : outcome::unavailable;
    leased.store(-1);
    sigaction(break_signal(), &before_lease, nullptr);
}

read_lease::~read_lease()
{
    if (taken_ != outcome::held) return;
    sys.read_lease(fd_, false, 0);
    leased.store(-1);
    sigaction(break_signal(), &before_lease, nullptr);
}

bool read_lease::broken() const { return taken_ == outcome::held && lease_broken.load(); }

#else

read_lease::read_lease(int fd) : fd_(fd) {}

read_lease::~read_lease() {}

bool read_lease::broken() const { return false; }

#endif

}  // namespace daqsplit
