// Every allocation of a conversion may fail. A conversion makes N of them;
// for each k it is run again with only allocation k failing, and with
// every one from k on failing. Each run must convert, or report the
// failure or let it escape to main, with every earlier section file intact
// and no temporary left. On its own executable: it replaces operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "conversion/measurement_conversion.h"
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

namespace fs = std::filesystem;

const std::string SECTION_TEXT[] = {"1,2\r\n3,4\r\n", "5,6\r\n", "7,8\r\n"};
const char* const PREFIXES[] = {"and_", "caN_", "caP_"};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class AllocationFailure : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::random_device seed;
        dir_ = fs::temp_directory_path() / ("daqsplit-allocation-" + std::to_string(seed()));
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct outcome {
        bool succeeded = false;
        bool told = false;  // reported, or escaped as bad_alloc
        std::string problems;
    };

    outcome convert(long at, bool one)
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
        std::ofstream(dir_ / "run7.prb", std::ios::binary)
            << "head \r\nANODE \r\n1 2\r\n3 4\r\n: CathodeN 5 6 : CathodeP 7 8 :\r\n";
        for (const char* prefix : PREFIXES) std::ofstream(dir_ / (std::string(prefix) + "run7.txt")) << "earlier";
        conversion_settings settings;
        if (GetParam()) {
            settings.threads.workers = 2;
            settings.threads.chunk_size = 8;
        }
        std::string base = (dir_ / "run7").string();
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
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names.size(), 4u) << "a temporary or a backup was left";
        for (size_t i = 0; i < 3; ++i) {
            std::string content = read_file(dir_ / (std::string(PREFIXES[i]) + "run7.txt"));
            EXPECT_EQ(content, result.succeeded ? SECTION_TEXT[i] : "earlier") << PREFIXES[i];
        }
        if (!result.succeeded) {
            EXPECT_TRUE(result.told);
        }
    }

    fs::path dir_;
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
