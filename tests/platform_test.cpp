// The number rules need x87 extended arithmetic with a 64-bit significand
// and round-to-nearest. The log lines make any failure elsewhere readable.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdio>

#include <string>

#include "system/platform.h"
#include "text_stream/text_input.h"
#include "value_text/value_text.h"
#ifdef _WIN32
#include <cerrno>

#include "conversion/problem.h"
#include "conversion_folder.h"
#include "front_end/messages.h"
#include "system/sys_io.h"
// Last: its macros (near, far) would reach the headers above.
#include <windows.h>
#endif

namespace {

TEST(Platform, ExtendedArithmeticAsTheNumberRulesNeed)
{
    std::printf("FLT_EVAL_METHOD=%d LDBL_MANT_DIG=%d rounding=%s\n", FLT_EVAL_METHOD, LDBL_MANT_DIG,
                std::fegetround() == FE_TONEAREST ? "to nearest" : "other");
    EXPECT_EQ(FLT_EVAL_METHOD, 0) << "double arithmetic must not be carried out in extended precision";
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // Fails when the x87 precision control is set below 64 bits.
    volatile long double one = 1;
    volatile long double tiny = 0x1p-63L;
    EXPECT_NE(one + tiny, one);
    // Ties go to even: 1 + 2^-64 is halfway between 1 and 1 + 2^-63.
    volatile long double half_ulp = 0x1p-64L;
    EXPECT_EQ(one + half_ulp, one);
}

// A value whose reading and printing differ when the x87 unit rounds to 53
// bits: a tie of its digits goes by the rule's extended arithmetic.
std::string converted(const char* text)
{
    daqsplit::text_input in(text);
    double value = 0;
    daqsplit::read_value(in, value);
    char printed[daqsplit::VALUE_TEXT_ROOM];
    return std::string(printed, daqsplit::format_value(value, printed));
}

TEST(Platform, ReadingNeedsTheFullSignificand)
{
    EXPECT_EQ(LDBL_MANT_DIG, 64);
    EXPECT_EQ(converted("17658950e19"), "1.76589e+26");
}

#if defined(__i386__) || defined(__x86_64__)
void set_precision_control(unsigned bits)
{
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    word = static_cast<unsigned short>((word & ~0x300u) | (bits << 8));
    __asm__ volatile("fldcw %0" : : "m"(word));
}

TEST(Platform, ExtendedPrecisionIsSetWhereAThreadStartsWithLess)
{
    // Some runtimes start the program, and Windows on x86-64 every thread,
    // rounding to 53 bits (precision control 2).
    set_precision_control(2);
    EXPECT_EQ(converted("17658950e19"), "1.7659e+26") << "the precision control did not change";
    daqsplit::use_extended_precision();
    EXPECT_EQ(converted("17658950e19"), "1.76589e+26");
    set_precision_control(3);
}
#endif
}  // namespace

namespace daqsplit {
namespace {

TEST(FileState, WhatTheStatesBeforeAndAfterAReadSayOfIt)
{
    constexpr std::int64_t S = FILE_TIME_PER_SECOND;
    // A third into a second, for half a second.
    const read_span read{1001 * S + S / 3, 1001 * S + 5 * S / 6, false};
    file_state fine;  // times finer than seconds, a while before the read
    fine.regular = true;
    fine.size = 100;
    fine.modified = 990 * S + 12345;
    fine.changed = 990 * S + 12345;
    fine.links = 1;
    struct {
        const char* why;
        file_state before;
        file_state after;
        change_seen seen;
    } cases[] = {
        {"nothing moved", fine, fine, change_seen::none},
        {"the size", fine, fine, change_seen::changed},
        {"the modification time", fine, fine, change_seen::changed},
        {"the change time alone: a modification time set back", fine, fine, change_seen::changed},
        {"the change time and a new link", fine, fine, change_seen::changed},
        {"the change time as the last name goes: renamed over", fine, fine, change_seen::none},
        {"whole seconds, changed before the second of the read", fine, fine, change_seen::none},
        {"whole seconds, changed in the second of the read", fine, fine, change_seen::just_before},
        {"no regular file tells nothing", fine, fine, change_seen::none},
        {"whole seconds, dated an hour ahead of the clock", fine, fine, change_seen::none},
        {"whole seconds, dated two seconds after the read", fine, fine, change_seen::none},
        {"two-second steps, changed in the step of the read", fine, fine, change_seen::just_before},
        {"even whole seconds, not on FAT: a second before the read", fine, fine, change_seen::none},
    };
    cases[1].after.size = 101;
    cases[2].after.modified += 1;
    cases[3].after.changed += 1;
    cases[4].after.changed += 1;
    cases[4].after.links = 2;
    cases[5].after.changed += 1;
    cases[5].after.links = 0;
    // Odd seconds, but for the two-second step's.
    for (auto [k, at] : {std::pair{6, 999 * S}, {7, 1001 * S}, {9, 4601 * S}, {10, 1003 * S}, {11, 1000 * S}, {12, 1000 * S}}) {
        cases[k].before.modified = cases[k].before.changed = at;
        cases[k].after = cases[k].before;
    }
    cases[11].before.two_second_times = cases[11].after.two_second_times = true;
    cases[8].before.regular = cases[8].after.regular = false;
    cases[8].after.size = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(change_while_read(c.before, c.after, read), c.seen);
        // An unbroken lease held every writer off: only a change counts.
        read_span leased = read;
        leased.leased = true;
        EXPECT_EQ(change_while_read(c.before, c.after, leased),
                  c.seen == change_seen::just_before ? change_seen::none : c.seen);
    }
}

#ifdef _WIN32
// Windows says "access denied" for many things: each is told as the Linux
// build tells it, and only a file that another program holds open asks
// whether it is (a read-only file's plain refusal, Wine as root does not
// give).
TEST(WindowsRefusals, AFileHeldOpenAndAFolder)
{
    conversion_folder folder("refusals");
    std::string held = folder.file("held.txt");
    write_file(held, "x");
    HANDLE other = CreateFileW(wide_path(held.c_str()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(sys.open(held.c_str(), O_WRONLY, 0), -1);
    EXPECT_EQ(errno, EBUSY);
    CloseHandle(other);

    EXPECT_EQ(sys.open(folder.path().c_str(), O_WRONLY, 0), -1);
    EXPECT_EQ(errno, EISDIR);

    EXPECT_EQ(system_message("held.txt", EBUSY), "held.txt: Permission denied (is it open in another program?)");
    EXPECT_EQ(system_message("read-only.txt", EACCES), "read-only.txt: Permission denied");
    EXPECT_EQ(system_message("and_run7.txt", EISDIR), "and_run7.txt: Is a directory");
    EXPECT_EQ(describe(problem(problem_kind::not_removed, "daqsplit-and_run7.txt-4242-0.bak", EBUSY)),
              "daqsplit-and_run7.txt-4242-0.bak: could not be removed: another program holds it open; remove it once "
              "that program lets go of it");
}

// The names Windows opens as devices, whatever follows a dot in them, and
// names that only look like them.
TEST(WindowsRefusals, NamesThatAreDevices)
{
    for (const char* device : {"con.prb", "CON", "Aux.prb", "nul.prb.txt", "com1.prb", "LPT9.prb", "prn .prb"}) {
        EXPECT_TRUE(names_a_device(device)) << device;
    }
    for (const char* file : {"console.prb", "com0.prb", "com10.prb", "and_con.txt", "xcon.prb", "lpt.prb"}) {
        EXPECT_FALSE(names_a_device(file)) << file;
    }
}

DWORD WINAPI close_in_a_moment(void* handle)
{
    Sleep(100);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

// Another program's handle without delete sharing (an indexer reading a
// new file) keeps a file from being renamed or removed while it is open:
// a short hold is waited out, a long one is EBUSY.
TEST(WindowsRefusals, AFileHeldForAMomentIsRenamedAndRemovedOnceLetGo)
{
    conversion_folder folder("held");
    std::string held = folder.file("held.txt");
    std::string other_name = folder.file("other.txt");
    auto hold = [&](const std::string& name) {
        HANDLE h = CreateFileW(wide_path(name.c_str()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        return h;
    };
    for (bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "rename" : "remove");
        write_file(held, "x");
        HANDLE briefly = hold(held);
        HANDLE letting_go = CreateThread(nullptr, 0, close_in_a_moment, briefly, 0, nullptr);
        ASSERT_NE(letting_go, nullptr);
        EXPECT_EQ(rename ? sys.rename(held.c_str(), other_name.c_str()) : sys.unlink(held.c_str()), 0);
        WaitForSingleObject(letting_go, INFINITE);
        CloseHandle(letting_go);
        if (rename) {
            EXPECT_EQ(sys.unlink(other_name.c_str()), 0);
        }

        write_file(held, "x");
        HANDLE long_hold = hold(held);
        EXPECT_EQ(rename ? sys.rename(held.c_str(), other_name.c_str()) : sys.unlink(held.c_str()), -1);
        EXPECT_EQ(errno, EBUSY);
        CloseHandle(long_hold);
        EXPECT_EQ(sys.unlink(held.c_str()), 0);
    }
    // A target held so: the file put in its place is refused as held, not
    // as one that may not be written.
    write_file(held, "x");
    write_file(other_name, "y");
    HANDLE target_hold = hold(held);
    EXPECT_EQ(sys.rename(other_name.c_str(), held.c_str()), -1);
    EXPECT_EQ(errno, EBUSY);
    CloseHandle(target_hold);
    EXPECT_EQ(sys.rename(other_name.c_str(), held.c_str()), 0);
}
#endif

}  // namespace
}  // namespace daqsplit
