// Threads, the lock and the semaphore on the calls Windows XP has.
#include "system/threads.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include <process.h>
#include <windows.h>

namespace daqsplit {

namespace {

[[noreturn]] void throw_last_error()
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
}

struct start_call {
    void (*run)(void*);
    void* argument;
};

// The C runtime's own start, so that the thread's runtime data is set up
// and freed with it.
unsigned __stdcall thread_entry(void* call)
{
    start_call started = *static_cast<start_call*>(call);
    delete static_cast<start_call*>(call);
    started.run(started.argument);
    return 0;
}

HANDLE new_semaphore(LONG tokens, LONG most)
{
    HANDLE handle = CreateSemaphoreW(nullptr, tokens, most, nullptr);
    if (handle == nullptr) throw_last_error();
    return handle;
}

void take(HANDLE handle)
{
    if (WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0) throw_last_error();
}

void give(HANDLE handle, LONG count)
{
    if (!ReleaseSemaphore(handle, count, nullptr)) throw_last_error();
}

}  // namespace

// A critical section, which is taken without a call into the kernel
// while no other thread holds it; on the heap, so that the header needs
// no <windows.h>.
mutex::mutex() : handle_(new CRITICAL_SECTION) { InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(handle_)); }

mutex::~mutex()
{
    DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(handle_));
    delete static_cast<CRITICAL_SECTION*>(handle_);
}

void mutex::lock() { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(handle_)); }
void mutex::unlock() { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(handle_)); }

semaphore::semaphore() : handle_(new_semaphore(0, LONG_MAX)) {}
semaphore::~semaphore() { CloseHandle(handle_); }

void semaphore::release(unsigned count)
{
    long before = count_.fetch_add(static_cast<long>(count));
    long waiting = before < 0 ? std::min(-before, static_cast<long>(count)) : 0;
    if (waiting > 0) give(handle_, waiting);
}

void semaphore::acquire()
{
    if (count_.fetch_sub(1) <= 0) take(handle_);
}

void thread_group::start(void (*run)(void*), void* argument)
{
    threads_.reserve(threads_.size() + 1);
    start_call* call = new start_call{run, argument};
    uintptr_t thread = _beginthreadex(nullptr, 0, thread_entry, call, 0, nullptr);
    if (thread == 0) {
        delete call;
        throw std::system_error(errno, std::generic_category());
    }
    threads_.push_back(reinterpret_cast<void*>(thread));
}

void thread_group::join_all()
{
    for (void* thread : threads_) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    threads_.clear();
}

}  // namespace daqsplit
