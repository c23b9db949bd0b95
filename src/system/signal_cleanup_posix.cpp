// The POSIX signals whose default ends the process.
#include "system/signal_cleanup.h"

#include <cerrno>
#include <pthread.h>
#include <unistd.h>

namespace daqsplit {

namespace {

// Every signal whose default action ends the process, except those that a
// fault of the program itself raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGTRAP, SIGSYS): their default, and a sanitizer's report, stay as they
// are.
sigset_t cleanup_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU,
                       SIGVTALRM, SIGPROF}) {
        sigaddset(&set, signal);
    }
#ifdef SIGPOLL
    sigaddset(&set, SIGPOLL);
#endif
#ifdef SIGPWR
    sigaddset(&set, SIGPWR);
#endif
#ifdef SIGSTKFLT
    sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
#endif
    return set;
}

extern "C" void remove_and_end(int signal)
{
    int saved = errno;
    remove_removable_files();
    // Raised again with the default action, it ends the process once this
    // handler returns and unblocks it.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    errno = saved;
}

}  // namespace

signals_deferred::signals_deferred()
{
    sigset_t set = cleanup_signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

signals_deferred::~signals_deferred() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void remove_temporaries_on_signals()
{
    sigset_t set = cleanup_signals();
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    // The handler runs once: the other signals wait for the end.
    action.sa_mask = set;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&set, signal) != 1) continue;
        struct sigaction now {};
        // Ignored from the start, as under nohup or in a background job of
        // a shell, a signal stays ignored.
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    // Past a file-size limit a write then fails with EFBIG, an ordinary
    // write error.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void start_threads_without_signals(const std::function<void()>& start)
{
    signals_deferred deferred;
    start();
}

}  // namespace daqsplit
