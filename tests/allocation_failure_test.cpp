// Every allocation of a conversion may fail. A conversion makes N of them;
// for each k it is run again with only allocation k failing, and with
// every one from k on failing. Each run must convert, or report the
// failure or let it escape to main, with every earlier section file intact
// and no temporary left. On its own executable: it replaces operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "conversion/measurement_conversion.h"
#include "conversion_folder.h"
#include "front_end/messages.h"

namespace {

std::atomic<long> allocations{0};
std::atomic<long> fail_at{0};  // 0: none fails
std::atomic<bool> only_one{false};

bool next_fails()
{
    long at = fail_at.load();
    if (at == 0) return false;
    long n = ++allocations;
    return only_one ? n == at : n >= at;
}

}  // namespace

void* operator new(size_t n)
{
    if (next_fails()) throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace daqsplit {
namespace {

class AllocationFailure : public ::testing::TestWithParam<bool> {
protected:

    struct outcome {
        bool succeeded = false;
        bool told = false;  // reported, or escaped as bad_alloc
        std::string problems;
    };

    outcome convert(long at, bool one)
    {
        folder_.lay_out(true);
        conversion_settings settings;
        if (GetParam()) {
            settings.threads.workers = 2;
            settings.threads.chunk_size = 8;
        }
        std::string base = folder_.base();
        outcome result;
        allocations = 0;
        only_one = one;
        fail_at = at;
        try {
            conversion_result done = convert_measurement_file(base, settings);
            fail_at = 0;
            result.succeeded = done.succeeded;
            result.told = !done.problems.empty();
            for (const problem& p : done.problems) result.problems += describe(p) + "\n";
        } catch (const std::bad_alloc&) {
            fail_at = 0;
            result.told = true;
        }
        return result;
    }

    void check(const outcome& result)
    {
        SCOPED_TRACE(result.problems);
        EXPECT_EQ(folder_.listing().size(), 4u) << "a temporary or a backup was left";
        for (const auto& [name, content] : NEW_CONTENT) {
            EXPECT_EQ(read_file(folder_.file(name)), result.succeeded ? content : "earlier " + name) << name;
        }
        if (!result.succeeded) {
            EXPECT_TRUE(result.told);
        }
    }

    conversion_folder folder_{"allocation"};
};

TEST_P(AllocationFailure, EveryAllocationMayFail)
{
    // A count that no run reaches: the clean run's allocations.
    outcome clean = convert(1L << 40, true);
    ASSERT_TRUE(clean.succeeded);
    long count = allocations;
    ASSERT_GT(count, 5);
    for (long k = 1; k <= count + 1; ++k) {
        for (bool one : {true, false}) {
            SCOPED_TRACE("allocation " + std::to_string(k) + (one ? " alone" : " and every later one") + " of " +
                         std::to_string(count) + " fails");
            check(convert(k, one));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, AllocationFailure, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "parallel" : "one_thread";
                         });

}  // namespace
}  // namespace daqsplit
