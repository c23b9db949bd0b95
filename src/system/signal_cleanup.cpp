#include "system/signal_cleanup.h"

#include <atomic>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include "system/sys_io.h"

namespace daqsplit {
namespace {

// A conversion stages three files at a time; room for more, and a failure
// rather than a file left behind when even that is not enough.
constexpr int REMOVABLE_MAX = 16;
// Lock-free, so the handler may read them whenever it runs.
std::atomic<const char*> removable[REMOVABLE_MAX];
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

int keep_removable(const char* path)
{
    signals_held held;
    for (std::atomic<const char*>& slot : removable) {
        if (slot.load() == nullptr) {
            slot.store(path);
            return 0;
        }
    }
    return EMFILE;
}

void forget_removable(const char* path)
{
    signals_held held;
    for (std::atomic<const char*>& slot : removable) {
        if (slot.load() == path) slot.store(nullptr);
    }
}

void remove_removable_files()
{
    for (std::atomic<const char*>& slot : removable) {
#ifdef _WIN32
        if (const char* path = slot.load()) real_sys_io().unlink(path);
#else
        if (const char* path = slot.load()) ::unlink(path);
#endif
    }
}

#ifdef _WIN32

namespace {

// Windows delivers Ctrl-C and the closing of the console window on a
// thread of their own: the handler takes this lock, so it waits for a
// change of the list, or for files being put in place, to be complete. A
// critical section may be entered again by the thread that holds it.
struct removable_lock {
    removable_lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
};

CRITICAL_SECTION& removable_section()
{
    static removable_lock lock;
    return lock.section;
}

// Temporaries are opened with delete sharing, so they can be removed while
// open; the lock is never given back, and the process ends as Ctrl-C ends
// it.
BOOL WINAPI remove_and_end(DWORD)
{
    EnterCriticalSection(&removable_section());
    remove_removable_files();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

signals_held::signals_held() { EnterCriticalSection(&removable_section()); }

signals_held::~signals_held() { LeaveCriticalSection(&removable_section()); }

void remove_temporaries_on_signals() { SetConsoleCtrlHandler(remove_and_end, TRUE); }

void start_threads_without_signals(const std::function<void()>& start) { start(); }

#else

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

signals_held::signals_held()
{
    sigset_t set = cleanup_signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

signals_held::~signals_held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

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
    signals_held held;
    start();
}

#endif

}  // namespace daqsplit
