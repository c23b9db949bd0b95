// Threads, a lock and a semaphore, on Windows made on the calls that
// Windows XP has (it has no condition variables), elsewhere on the C++
// library's. Their failures throw std::system_error or std::bad_alloc.
#pragma once

#include <cstddef>
#include <vector>

#ifdef _WIN32
#include <atomic>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace daqsplit {

// Not recursive: a thread takes it once. Usable with std::lock_guard.
class mutex {
public:
    mutex();
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    ~mutex();
    void lock();
    void unlock();

private:
#ifdef _WIN32
    void* handle_;  // a CRITICAL_SECTION
#else
    std::mutex mutex_;
#endif
};

// A count of tokens: `acquire` takes one, waiting until there is one.
// What a thread did before `release` is seen by the thread that takes
// the token.
class semaphore {
public:
    semaphore();
    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;
    ~semaphore();
    void release(unsigned count = 1);
    void acquire();

private:
#ifdef _WIN32
    // The tokens, less the threads waiting on the kernel's semaphore, which
    // only they need: a token that is there is taken without a call into
    // the kernel.
    std::atomic<long> count_{0};
    void* handle_;
#else
    std::mutex mutex_;
    std::condition_variable available_;
    size_t count_ = 0;
#endif
};

// Threads that each run `run(argument)`; joined by `join_all` or at the
// latest by the destructor.
class thread_group {
public:
    thread_group() = default;
    thread_group(const thread_group&) = delete;
    thread_group& operator=(const thread_group&) = delete;
    ~thread_group() { join_all(); }
    void start(void (*run)(void*), void* argument);
    void join_all();
    bool empty() const { return threads_.empty(); }

private:
#ifdef _WIN32
    std::vector<void*> threads_;
#else
    std::vector<std::thread> threads_;
#endif
};

}  // namespace daqsplit
