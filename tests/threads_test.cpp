// The workers' lock and semaphore, under contention: every token released
// is taken exactly once, none before it is released, whatever the batches,
// and no waiting thread is left asleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    // than it has tokens for.
    const unsigned batches[] = {1, 3, 7, 2, 5};
    // Far beyond what a batch takes on any machine (microseconds): a waiter
    // left asleep fails the test instead of hanging it.
    constexpr auto LOST = std::chrono::seconds(20);
    const long all = THREADS * TOKENS_EACH;
    long released = 0;
    for (size_t k = 0; released < all; ++k) {
        unsigned n = static_cast<unsigned>(std::min<long>(batches[k % 5], all - released));
        s.tokens.release(n);
        released += n;
        auto deadline = std::chrono::steady_clock::now() + LOST;
        long taken = 0;
        while ((taken = s.taken_now()) < released && std::chrono::steady_clock::now() < deadline) {
        }
        // A token taken before it was released shows once the batch is
        // gone: the takers are then waiting and take no more.
        for (int look = 0; look < 100 && taken == released; ++look) taken = s.taken_now();
        if (taken != released) {
            ADD_FAILURE() << taken << " tokens taken of " << released << " released, in batch " << k;
            // Enough for every taker to finish, so that they can be joined;
            // a taker that stays asleep even so ends the run here, failed,
            // rather than hang it.
            s.tokens.release(static_cast<unsigned>(all + THREADS));
            auto joinable = std::chrono::steady_clock::now() + LOST;
            while (s.taken_now() < all && std::chrono::steady_clock::now() < joinable) {
            }
            if (s.taken_now() < all) {
                std::fprintf(stderr, "a taker stays asleep: the test ends here, failed\n");
                std::fflush(nullptr);
                std::_Exit(1);
            }
            break;
        }
    }
    threads.join_all();
    EXPECT_EQ(s.taken, all);
}

}  // namespace
}  // namespace daqsplit
