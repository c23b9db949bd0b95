// Threads, the lock and the semaphore of the C++ library.
#include "system/threads.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace daqsplit {

mutex::mutex() = default;
mutex::~mutex() = default;
void mutex::lock() { mutex_.lock(); }
void mutex::unlock() { mutex_.unlock(); }

semaphore::semaphore() = default;
semaphore::~semaphore() = default;

void semaphore::release(unsigned count)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        count_ += count;
    }
    if (count == 1) {
        available_.notify_one();
    } else {
        available_.notify_all();
    }
}

void semaphore::acquire()
{
    std::unique_lock<std::mutex> guard(mutex_);
    available_.wait(guard, [&] { return count_ > 0; });
    --count_;
}

void thread_group::start(void (*run)(void*), void* argument) { threads_.emplace_back(run, argument); }

void thread_group::join_all()
{
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

}  // namespace daqsplit
