// Every file-system call of a conversion may fail. A normal conversion makes
// N calls; for each k it is run again with only call k failing, and with
// every call from k on failing. Each run must end in a complete success or
// in a reported failure, with every earlier section file intact and no
// temporary left.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>

#include "conversion/measurement_conversion.h"
#include "conversion_folder.h"
#include "front_end/console.h"
#include "front_end/front_end.h"
#include "front_end/messages.h"
#include "system/sys_io.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// The injected failures: the calls counted, and from which call on (and
// whether only that one) they fail. The workers read too: counted as one.
struct injection {
    std::atomic<long> calls{0};
    long fail_at = 0;  // 0: none fails
    bool only_one = false;
    int error_fd = -1;  // writes there are the reports: never counted or failed

    void reset(long fail, bool one, int fd)
    {
        calls = 0;
        fail_at = fail;
        only_one = one;
        error_fd = fd;
    }
    bool next_fails()
    {
        long call = ++calls;
        return fail_at != 0 && (only_one ? call == fail_at : call >= fail_at);
    }
} injected;

template <class R>
R failing(int error)
{
    errno = error;
    return static_cast<R>(-1);
}

// Every call of the system's, failing where the injection says; filled by name.
sys_io faulty_calls()
{
    sys_io calls{};
    calls.open = [](const char* path, int flags, mode_t mode) {
        return injected.next_fails() ? failing<int>(EACCES) : real_sys_io().open(path, flags, mode);
    };
    calls.read = [](int fd, void* buf, size_t n) {
        return injected.next_fails() ? failing<ssize_t>(EIO) : real_sys_io().read(fd, buf, n);
    };
    calls.pread = [](int fd, void* buf, size_t n, std::int64_t offset) {
        return injected.next_fails() ? failing<ssize_t>(EIO) : real_sys_io().pread(fd, buf, n, offset);
    };
    calls.write = [](int fd, const void* buf, size_t n) {
        if (fd == injected.error_fd) return real_sys_io().write(fd, buf, n);
        return injected.next_fails() ? failing<ssize_t>(ENOSPC) : real_sys_io().write(fd, buf, n);
    };
    calls.close = [](int fd) {
        // The descriptor is released even when close reports an error.
        bool fails = injected.next_fails();
        int done = real_sys_io().close(fd);
        return fails ? failing<int>(EIO) : done;
    };
    calls.fstat = [](int fd, struct stat* st) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().fstat(fd, st);
    };
    calls.state_of = [](int fd, file_state& state) {
        return injected.next_fails() ? EIO : real_sys_io().state_of(fd, state);
    };
    calls.stat = [](const char* path, struct stat* st) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().stat(path, st);
    };
    calls.lstat = [](const char* path, struct stat* st) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().lstat(path, st);
    };
    calls.readlink = [](const char* path, char* buf, size_t n) {
        return injected.next_fails() ? failing<ssize_t>(EIO) : real_sys_io().readlink(path, buf, n);
    };
    calls.list_folder = [](const char* path, std::vector<std::string>& names) {
        return injected.next_fails() ? EIO : real_sys_io().list_folder(path, names);
    };
    calls.read_lease = [](int fd, bool take, int signal) {
        return injected.next_fails() ? failing<int>(EACCES) : real_sys_io().read_lease(fd, take, signal);
    };
    calls.lock = [](int fd, bool wait) { return injected.next_fails() ? failing<int>(ENOLCK) : real_sys_io().lock(fd, wait); };
    calls.pwrite = [](int fd, const void* buf, size_t n, std::int64_t offset) {
        return injected.next_fails() ? failing<ssize_t>(ENOSPC) : real_sys_io().pwrite(fd, buf, n, offset);
    };
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        return injected.next_fails() ? failing<int>(EACCES) : real_sys_io().openat(folder, name, flags, mode);
    };
    calls.fstatat = [](int folder, const char* name, struct stat* st) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().fstatat(folder, name, st);
    };
    calls.renameat = [](int folder, const char* from, const char* to) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().renameat(folder, from, to);
    };
    calls.unlinkat = [](int folder, const char* name) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().unlinkat(folder, name);
    };
    calls.on_network = [](int fd) { return real_sys_io().on_network(fd); };
    calls.fchmod = [](int fd, mode_t mode) {
        return injected.next_fails() ? failing<int>(EPERM) : real_sys_io().fchmod(fd, mode);
    };
    calls.copy_attributes = [](const char* from, const char* to) {
        return injected.next_fails() ? EIO : real_sys_io().copy_attributes(from, to);
    };
    calls.fchown = [](int fd, unsigned owner, unsigned group) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().fchown(fd, owner, group);
    };
    calls.rename = [](const char* from, const char* to) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().rename(from, to);
    };
    calls.link = [](const char* existing, const char* name) {
        return injected.next_fails() ? failing<int>(EPERM) : real_sys_io().link(existing, name);
    };
    calls.unlink = [](const char* path) { return injected.next_fails() ? failing<int>(EIO) : real_sys_io().unlink(path); };
    calls.start_writeback = [](int fd, std::int64_t offset, std::int64_t n) {
        return injected.next_fails() ? failing<int>(EIO) : real_sys_io().start_writeback(fd, offset, n);
    };
    calls.drop_cached = [](int fd) { return injected.next_fails() ? failing<int>(EIO) : real_sys_io().drop_cached(fd); };
    return calls;
}

const sys_io FAULTY = faulty_calls();

struct fault_case {
    bool earlier;   // earlier section files are there
    bool parallel;  // workers read ahead in chunks of a few bytes
};

class FaultInjection : public ::testing::TestWithParam<fault_case> {
protected:
    void SetUp() override { reports_ = folder_.path() + ".reports"; }

    void TearDown() override
    {
        sys = real_sys_io();
        std::filesystem::remove(reports_);
    }

    struct outcome {
        bool succeeded;
        bool reported;
        std::string reports;
    };

    outcome convert(long fail_at, bool only_one)
    {
        folder_.lay_out(GetParam().earlier);
        int error_fd = real_sys_io().open(reports_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        injected.reset(fail_at, only_one, error_fd);
        std::string dialogue;
        text_output out(&dialogue);
        text_input in("");
        console io{in, out, error_fd};
        sys = FAULTY;
        if (GetParam().parallel) {
            conversion_settings settings;
            settings.threads.workers = 2;
            settings.threads.chunk_size = 8;
            conversion_result result = convert_measurement_file(folder_.base(), settings);
            sys = real_sys_io();
            real_sys_io().close(error_fd);
            std::string reports;
            for (const problem& p : result.notices) reports += describe(p) + "\n";
            for (const problem& p : result.problems) reports += describe(p) + "\n";
            return {result.succeeded, !result.problems.empty(), reports};
        }
        convert_measurement(folder_.base(), io);
        sys = real_sys_io();
        out.flush();
        real_sys_io().close(error_fd);
        return {dialogue.find("Conversion successful!") != std::string::npos, io.reported, read_file(reports_)};
    }

    void check(const outcome& result)
    {
        SCOPED_TRACE(result.reports);
        std::set<std::string> left = folder_.listing();
        left.erase("run7.prb");
        // A success ends as one, whatever it could not tidy up.
        if (result.succeeded) {
            EXPECT_FALSE(result.reported) << "a success reported as a failure";
        }
        for (const auto& [name, content] : NEW_CONTENT) {
            std::string path = folder_.file(name);
            left.erase(name);
            if (result.succeeded) {
                EXPECT_EQ(read_file(path), content) << name;
                continue;
            }
            EXPECT_TRUE(result.reported);
            // A target that was not there before is still not there.
            bool exists = std::filesystem::exists(path);
            if (GetParam().earlier ? exists && read_file(path) == "earlier " + name : !exists) continue;
            // Replaced, and even its restore failed: then the report names
            // it, with the backup that keeps its earlier content.
            bool told = result.reports.find(name + ": could not be restored") != std::string::npos ||
                        result.reports.find(name + ": was new") != std::string::npos;
            EXPECT_TRUE(told) << name << " changed without a word";
        }
        for (const std::string& name : left) {
            // Only what could not be removed may stay, and a report names
            // it as that: a message that merely mentions it is no report.
            std::string path = folder_.file(name);
            bool told = result.reports.find(path + ": could not be removed") != std::string::npos ||
                        result.reports.find("its earlier content is in " + path) != std::string::npos;
            EXPECT_TRUE(told) << name << " was left without a word";
        }
    }

    conversion_folder folder_{"faults"};
    std::string reports_;
};

TEST_P(FaultInjection, EveryCallMayFail)
{
    outcome clean = convert(0, false);
    ASSERT_TRUE(clean.succeeded) << clean.reports;
    ASSERT_FALSE(clean.reported);
    check(clean);
    long calls = injected.calls;
    ASSERT_GT(calls, 10);
    for (long k = 1; k <= calls; ++k) {
        for (bool only_one : {true, false}) {
            SCOPED_TRACE("call " + std::to_string(k) + (only_one ? " alone" : " and every later one") + " of " +
                         std::to_string(calls) + " fails");
            check(convert(k, only_one));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SectionFiles, FaultInjection,
                         ::testing::Values(fault_case{false, false}, fault_case{true, false}, fault_case{false, true},
                                           fault_case{true, true}),
                         [](const ::testing::TestParamInfo<fault_case>& info) {
                             return std::string(info.param.earlier ? "existing" : "new") +
                                    (info.param.parallel ? "_parallel" : "");
                         });

}  // namespace
}  // namespace daqsplit
