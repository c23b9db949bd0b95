// Ctrl-C, Ctrl-Break and the closing of the console window, on Windows.
#include "system/signal_cleanup.h"

#include <windows.h>

namespace daqsplit {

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

signals_deferred::signals_deferred() { EnterCriticalSection(&removable_section()); }

signals_deferred::~signals_deferred() { LeaveCriticalSection(&removable_section()); }

void remove_temporaries_on_signals() { SetConsoleCtrlHandler(remove_and_end, TRUE); }

void start_threads_without_signals(const std::function<void()>& start) { start(); }

}  // namespace daqsplit
