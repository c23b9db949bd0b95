// The read lease on Linux: fcntl F_SETLEASE, its break told by a signal.
#include "system/read_lease.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>

#include "system/platform.h"
#include "system/signal_cleanup.h"
#include "system/sys_io.h"

namespace daqsplit {
namespace {

// How long a writer's descriptor is waited for, and in which steps.
constexpr int WRITER_WAIT_MS = 1000;
constexpr int WRITER_POLL_MS = 10;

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
    // Only the kernel tells of a break (a positive code); anyone else's
    // signal is what it always was, and one ignored from the start stays
    // ignored.
    if (fd >= 0 && info != nullptr && info->si_code > 0 && info->si_fd == fd) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        lease_broken.store(true);
    } else if (before_lease.sa_handler == SIG_IGN) {
        // Nothing: as before the lease.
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
    // A network's client refuses leases for reasons of its own: there the
    // file's state before and after tells.
    if (sys.on_network(fd)) return;
    struct sigaction action {};
    action.sa_sigaction = lease_breaks;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&action.sa_mask);
    if (sigaction(break_signal(), &action, &before_lease) != 0) return;
    lease_broken.store(false);
    leased.store(fd);
    // A writer that has just closed the file may still be held open for a
    // moment by a copy of its descriptor (another thread's fork before its
    // exec): asked again for a while before the file is refused.
    int taken;
    for (int waited_ms = 0;; waited_ms += WRITER_POLL_MS) {
        taken = sys.read_lease(fd, true, break_signal());
        if (taken == 0 || errno != EAGAIN || waited_ms >= WRITER_WAIT_MS) break;
        pause_ms(WRITER_POLL_MS);
    }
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

}  // namespace daqsplit
