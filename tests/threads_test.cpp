// The workers' lock and semaphore, under contention: every token released
// is taken exactly once, whatever the batches, and no waiting thread is
// left asleep (that would hang the test).
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "system/threads.h"

namespace daqsplit {
namespace {

constexpr int THREADS = 4;
constexpr long TOKENS_EACH = 3000;

struct shared_count {
    semaphore tokens;
    mutex lock;
    long taken = 0;

    long taken_now()
    {
        std::lock_guard<mutex> guard(lock);
        return taken;
    }
};

void take_tokens(void* shared)
{
    shared_count& s = *static_cast<shared_count*>(shared);
    for (long i = 0; i < TOKENS_EACH; ++i) {
        s.tokens.acquire();
        std::lock_guard<mutex> guard(s.lock);
        ++s.taken;
    }
}

TEST(Threads, EveryTokenReleasedIsTakenOnce)
{
    shared_count s;
    thread_group threads;
    for (int i = 0; i < THREADS; ++i) threads.start(take_tokens, &s);
    // Batches of several sizes, each once the last is taken, so that the
    // takers wait for it: a release finds one waiter, several, or more
    // than it has tokens for. A lost token or waiter hangs the test.
    const unsigned batches[] = {1, 3, 7, 2, 5};
    long released = 0;
    for (size_t k = 0; released < THREADS * TOKENS_EACH; ++k) {
        unsigned n = static_cast<unsigned>(std::min<long>(batches[k % 5], THREADS * TOKENS_EACH - released));
        s.tokens.release(n);
        released += n;
        while (s.taken_now() < released) {
        }
    }
    threads.join_all();
    EXPECT_EQ(s.taken, THREADS * TOKENS_EACH);
}

}  // namespace
}  // namespace daqsplit
