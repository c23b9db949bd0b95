// The record of a run, and what the next run does with the record of one
// that was killed: exactly what it names, where it is still what that run
// made, and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/measurement_conversion.h"
#include "conversion_folder.h"
#include "replacement/run_record.h"
#include "system/platform.h"
#include "system/sys_io.h"

namespace daqsplit {
namespace {

run_record sample_record()
{
    run_record record;
    record.run = "4242-1767139200000000000";
    record.phase = run_phase::restoring;
    record.owner = 1000;
    record.here = {1, 9};
    // Names may hold any byte, a line end and a colon too.
    record.entries.push_back({"/data/", {1, 9}, "and_run7.txt", {1, 2}, 1000, "daqsplit-and_run7.txt-4242-0.tmp",
                              {1, 3}, "daqsplit-and_run7.txt-4242-3-1.bak", {1, 2}, false});
    record.entries.push_back({"/other folder/\n/", {2, 5}, "caN_a\nb: 7.txt", {}, 1001,
                              "daqsplit-caN_a\nb: 7.txt-4242-1.tmp", {}, "", {}, true});
    return record;
}

TEST(RunRecord, ReadsBackTheLastWholeState)
{
    run_record first = sample_record();
    run_record second = first;
    second.phase = run_phase::failed;
    second.entries[1].temporary_is = {2, 8};
    std::string text = encode(first);
    std::string both = text + encode(second);
    run_record read;
    ASSERT_TRUE(decode(text, read));
    EXPECT_TRUE(read == first);
    ASSERT_TRUE(decode(both, read));
    EXPECT_TRUE(read == second);
    // A run killed while it added a state, or whose write of it failed
    // and was written over by a shorter one: the last whole state counts.
    for (size_t cut = text.size(); cut < both.size(); ++cut) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(decode(both.substr(0, cut), read));
        EXPECT_TRUE(read == first);
    }
    ASSERT_TRUE(decode(text + both.substr(text.size(), 40) + "damage", read));
    EXPECT_TRUE(read == first);
}

TEST(RunRecord, RefusesWhatIsNoWholeRecordOrNamesWhatIsNotItsOwn)
{
    std::string text = encode(sample_record());
    run_record read;
    for (size_t cut = 0; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(decode(text.substr(0, cut), read));
    }
    std::string flipped = text;
    flipped[text.find("phase ") + 6] = 'W';
    EXPECT_FALSE(decode(flipped, read)) << "a state whose check fails";
    // Each as written with a check of its own, so that only what it names
    // refuses it.
    struct {
        const char* why;
        void (*change)(record_entry&);
    } names[] = {
        {"a temporary elsewhere", [](record_entry& e) { e.temporary = "/home/user/thesis.txt"; }},
        {"a temporary up the tree", [](record_entry& e) { e.temporary = "../daqsplit-and_run7.txt-4242-0.tmp"; }},
        {"a file of the user's", [](record_entry& e) { e.temporary = "thesis.txt"; }},
        {"another target's temporary", [](record_entry& e) { e.temporary = "daqsplit-caN_run7.txt-4242-0.tmp"; }},
        {"a backup of another shape", [](record_entry& e) { e.backup = "daqsplit-and_run7.txt-4242-x.bak"; }},
        {"a backup as its temporary", [](record_entry& e) { e.temporary = "daqsplit-and_run7.txt-4242-3.bak"; }},
        {"a target with a folder", [](record_entry& e) { e.target = "../.bashrc"; }},
        {"no target", [](record_entry& e) { e.target = ""; }},
        {"a folder by a relative name", [](record_entry& e) { e.folder = "data/"; }},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.why);
        run_record record = sample_record();
        n.change(record.entries[0]);
        std::string changed = encode(record);
        EXPECT_FALSE(decode(changed, read));
        // Nor does it count after a good state.
        ASSERT_TRUE(decode(text + changed, read));
        EXPECT_TRUE(read == sample_record());
    }
    EXPECT_FALSE(decode("daqsplit run record 1\nrun 7-1\nphase writing\nowner 0\nend\n", read)) << "another version";
}

#ifndef _WIN32

// A folder in which a killed run's files are laid out by hand, as its
// record names them.
class Recovery : public ::testing::Test {
protected:
    conversion_folder folder_{"record"};
    int fd_ = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY);

    ~Recovery() override { ::close(fd_); }

    // Makes `name` hold `content`; which file it is.
    file_identity make(const std::string& name, const std::string& content)
    {
        write_file(folder_.file(name), content);
        return identity(name);
    }
    file_identity identity(const std::string& name)
    {
        struct stat st;
        if (::lstat(folder_.file(name).c_str(), &st) != 0) return {};
        return file_identity::of(st);
    }
    // An entry for the section file `target`, with its temporary and, where
    // the target is there, a backup linked to it, as a killed run left them.
    record_entry entry(const std::string& target, bool with_backup = true)
    {
        record_entry e;
        e.folder = folder_.path() + "/";
        e.target = target;
        e.target_was = identity(target);
        e.target_owner = process_user();
        e.temporary = "daqsplit-" + target + "-77-0.tmp";
        e.temporary_is = make(e.temporary, "new " + target);
        if (with_backup && e.target_was.known()) {
            e.backup = "daqsplit-" + target + "-77-3.bak";
            EXPECT_EQ(::link(folder_.file(e.target).c_str(), folder_.file(e.backup).c_str()), 0);
            e.backup_is = e.target_was;
        }
        return e;
    }
    run_record record(run_phase phase, std::vector<record_entry> entries)
    {
        run_record r;
        r.run = "77-1";
        r.phase = phase;
        r.owner = process_user();
        r.entries = std::move(entries);
        return r;
    }
    // Recovers `r`, every entry in the folder, whose files lie on `device`.
    std::vector<recovery_step> recover_in_folder(const run_record& r, std::uint64_t device = 0)
    {
        struct stat st;
        ::fstat(fd_, &st);
        entry_folder folder{fd_, device != 0 ? device : static_cast<std::uint64_t>(st.st_dev), ""};
        return recover(r, std::vector<entry_folder>(r.entries.size(), folder));
    }
    std::string content(const std::string& name) { return read_file(folder_.file(name)); }
    std::set<std::string> steps_of(const std::vector<recovery_step>& steps)
    {
        std::set<std::string> told;
        for (const recovery_step& s : steps) {
            told.insert(std::to_string(static_cast<int>(s.done)) + " " + s.name + (s.error != 0 ? " failed" : ""));
        }
        return told;
    }
    static std::string step(recovery_step::what done, const std::string& name)
    {
        return std::to_string(static_cast<int>(done)) + " " + name;
    }
};

TEST_F(Recovery, WhileWritingOnlyItsTemporariesGo)
{
    make("and_run7.txt", "earlier and");
    record_entry e = entry("and_run7.txt", false);
    // Names of the same shape that it did not make, and a temporary of its
    // name that another file has taken since.
    make("daqsplit-caN_run7.txt-01-02.bak", "the user's");
    make("daqsplit-and_run7.txt-2024-05-01.tmp", "the user's");
    record_entry replaced = entry("caP_run7.txt", false);
    make("made since", "made since");
    std::rename(folder_.file("made since").c_str(), folder_.file(replaced.temporary).c_str());
    auto steps = recover_in_folder(record(run_phase::writing, {e, replaced}));
    EXPECT_EQ(steps_of(steps), (std::set<std::string>{step(recovery_step::what::removed, "daqsplit-and_run7.txt-77-0.tmp")}));
    EXPECT_EQ(folder_.listing(), (std::set<std::string>{"and_run7.txt", "daqsplit-caN_run7.txt-01-02.bak",
                                                         "daqsplit-and_run7.txt-2024-05-01.tmp",
                                                         "daqsplit-caP_run7.txt-77-0.tmp"}));
    EXPECT_EQ(content("and_run7.txt"), "earlier and");
}

TEST_F(Recovery, WhileReplacingTheNewSetIsFinished)
{
    // Killed after the first rename: and_ new, caN_ and caP_ old, every
    // backup there; caP_ was new to the run.
    make("and_run7.txt", "earlier and");
    make("caN_run7.txt", "earlier caN");
    record_entry a = entry("and_run7.txt");
    record_entry n = entry("caN_run7.txt");
    record_entry p = entry("caP_run7.txt");
    ASSERT_EQ(std::rename(folder_.file(a.temporary).c_str(), folder_.file(a.target).c_str()), 0);
    auto steps = recover_in_folder(record(run_phase::replacing, {a, n, p}));
    EXPECT_EQ(steps_of(steps), (std::set<std::string>{
                                   step(recovery_step::what::put_in_place, "daqsplit-caN_run7.txt-77-0.tmp"),
                                   step(recovery_step::what::put_in_place, "daqsplit-caP_run7.txt-77-0.tmp"),
                                   step(recovery_step::what::removed, "daqsplit-and_run7.txt-77-3.bak"),
                                   step(recovery_step::what::removed, "daqsplit-caN_run7.txt-77-3.bak"),
                               }));
    EXPECT_EQ(folder_.listing(), (std::set<std::string>{"and_run7.txt", "caN_run7.txt", "caP_run7.txt"}));
    EXPECT_EQ(content("and_run7.txt") + content("caN_run7.txt") + content("caP_run7.txt"),
              "new and_run7.txtnew caN_run7.txtnew caP_run7.txt");
}

TEST_F(Recovery, WhileReplacingATargetChangedSinceKeepsEverything)
{
    make("and_run7.txt", "earlier and");
    make("caN_run7.txt", "earlier caN");
    record_entry a = entry("and_run7.txt");
    record_entry n = entry("caN_run7.txt");
    ASSERT_EQ(std::rename(folder_.file(a.temporary).c_str(), folder_.file(a.target).c_str()), 0);
    // The user wrote caN_ anew since: neither it nor a backup may go.
    std::remove(folder_.file(n.target).c_str());
    make("caN_run7.txt", "the user's caN");
    auto steps = recover_in_folder(record(run_phase::replacing, {a, n}));
    EXPECT_EQ(steps_of(steps), (std::set<std::string>{
                                   step(recovery_step::what::left, "daqsplit-caN_run7.txt-77-0.tmp"),
                                   step(recovery_step::what::kept, "daqsplit-and_run7.txt-77-3.bak"),
                                   step(recovery_step::what::kept, "daqsplit-caN_run7.txt-77-3.bak"),
                               }));
    EXPECT_EQ(content("caN_run7.txt"), "the user's caN");
    EXPECT_EQ(content("daqsplit-and_run7.txt-77-3.bak"), "earlier and");
}

TEST_F(Recovery, WhileRestoringTheBackupsGoBack)
{
    make("and_run7.txt", "earlier and");
    make("caN_run7.txt", "earlier caN");
    record_entry a = entry("and_run7.txt");
    record_entry n = entry("caN_run7.txt");
    ASSERT_EQ(std::rename(folder_.file(a.temporary).c_str(), folder_.file(a.target).c_str()), 0);
    ASSERT_EQ(std::rename(folder_.file(n.temporary).c_str(), folder_.file(n.target).c_str()), 0);
    // caN_ the user has removed since: it is not made again.
    std::remove(folder_.file(n.target).c_str());
    auto steps = recover_in_folder(record(run_phase::restoring, {a, n}));
    EXPECT_EQ(steps_of(steps), (std::set<std::string>{
                                   step(recovery_step::what::put_back, "daqsplit-and_run7.txt-77-3.bak"),
                                   step(recovery_step::what::kept, "daqsplit-caN_run7.txt-77-3.bak"),
                               }));
    EXPECT_EQ(folder_.listing(), (std::set<std::string>{"and_run7.txt", "daqsplit-caN_run7.txt-77-3.bak"}));
    EXPECT_EQ(content("and_run7.txt"), "earlier and");
}

TEST_F(Recovery, AfterAFailureTheOnlyEarlierContentStays)
{
    // and_ could not be restored: its backup is the only earlier content.
    // caN_'s backup is one more name of a file that is still there.
    make("and_run7.txt", "earlier and");
    make("caN_run7.txt", "earlier caN");
    record_entry a = entry("and_run7.txt");
    record_entry n = entry("caN_run7.txt");
    ASSERT_EQ(std::rename(folder_.file(a.temporary).c_str(), folder_.file(a.target).c_str()), 0);
    a.kept = true;
    std::remove(folder_.file(n.temporary).c_str());
    auto steps = recover_in_folder(record(run_phase::failed, {a, n}));
    EXPECT_EQ(steps_of(steps), (std::set<std::string>{
                                   step(recovery_step::what::kept, "daqsplit-and_run7.txt-77-3.bak"),
                                   step(recovery_step::what::removed, "daqsplit-caN_run7.txt-77-3.bak"),
                               }));
    EXPECT_EQ(content("daqsplit-and_run7.txt-77-3.bak"), "earlier and");
    EXPECT_EQ(content("caN_run7.txt"), "earlier caN");
}

TEST_F(Recovery, ARecordOfAnotherOwnerTouchesNothing)
{
    make("and_run7.txt", "earlier and");
    run_record r = record(run_phase::replacing, {entry("and_run7.txt")});
    r.owner += 1;
    r.entries[0].target_owner += 1;
    std::set<std::string> before = folder_.listing();
    EXPECT_TRUE(recover_in_folder(r).empty());
    EXPECT_EQ(folder_.listing(), before);
}

TEST_F(Recovery, WhileRestoringANewFileGoesAsTheRunWouldHaveRemovedIt)
{
    // and_ was there before and is put back; caN_ was not, and the run had
    // already put its new one in place.
    make("and_run7.txt", "earlier and");
    record_entry a = entry("and_run7.txt");
    record_entry n = entry("caN_run7.txt");
    ASSERT_EQ(std::rename(folder_.file(a.temporary).c_str(), folder_.file(a.target).c_str()), 0);
    ASSERT_EQ(std::rename(folder_.file(n.temporary).c_str(), folder_.file(n.target).c_str()), 0);
    auto steps = recover_in_folder(record(run_phase::restoring, {a, n}));
    EXPECT_EQ(steps_of(steps), (std::set<std::string>{step(recovery_step::what::put_back, "daqsplit-and_run7.txt-77-3.bak"),
                                                      step(recovery_step::what::removed, "caN_run7.txt")}));
    EXPECT_EQ(folder_.listing(), (std::set<std::string>{"and_run7.txt"}));
    EXPECT_EQ(content("and_run7.txt"), "earlier and");
}

TEST_F(Recovery, FilesOfTheTargetsOwnerAreTheRunsWhereRootReplacedThem)
{
    // Root gives a replaced file's temporary and backup to the section
    // file's owner: those are the run's; a third user's file is not.
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    record_entry a = entry("and_run7.txt", false);
    record_entry n = entry("caN_run7.txt", false);
    a.target_owner = n.target_owner = 65534;
    ASSERT_EQ(::chown(folder_.file(a.temporary).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(folder_.file(n.temporary).c_str(), 65533, 65533), 0);
    EXPECT_EQ(steps_of(recover_in_folder(record(run_phase::writing, {a, n}))),
              (std::set<std::string>{step(recovery_step::what::removed, "daqsplit-and_run7.txt-77-0.tmp")}));
    EXPECT_EQ(folder_.listing(), (std::set<std::string>{"daqsplit-caN_run7.txt-77-0.tmp"}));
}

TEST_F(Recovery, FilesAreKnownByTheirInodesOnTheDeviceTheFolderIsOnNow)
{
    // A removable disk plugged in again under another device number: the
    // record's numbers are of the old one.
    make("and_run7.txt", "earlier and");
    run_record r = record(run_phase::writing, {entry("and_run7.txt", false)});
    r.entries[0].temporary_is.device += 1000;
    std::uint64_t now = identity("and_run7.txt").device;
    // Files on a device other than the folder's are none of the run's.
    EXPECT_TRUE(recover_in_folder(r, now + 1).empty());
    EXPECT_EQ(steps_of(recover_in_folder(r, now)),
              (std::set<std::string>{step(recovery_step::what::removed, "daqsplit-and_run7.txt-77-0.tmp")}));
}

TEST_F(Recovery, ATemporaryNamedBeforeItWasMadeGoesOnlyWhereNoOtherNameSharesIt)
{
    // Killed between naming its temporaries and recording which files they
    // are: each is known by its name alone, and removed only while the run
    // was writing, and only where no other name leads to the same file.
    make("thesis.txt", "the user's");
    record_entry a = entry("and_run7.txt", false);
    record_entry n = entry("caN_run7.txt", false);
    std::remove(folder_.file(n.temporary).c_str());
    ASSERT_EQ(::link(folder_.file("thesis.txt").c_str(), folder_.file(n.temporary).c_str()), 0);
    a.temporary_is = n.temporary_is = {};
    EXPECT_TRUE(recover_in_folder(record(run_phase::replacing, {a, n})).empty());
    EXPECT_EQ(steps_of(recover_in_folder(record(run_phase::writing, {a, n}))),
              (std::set<std::string>{step(recovery_step::what::removed, "daqsplit-and_run7.txt-77-0.tmp")}));
    EXPECT_EQ(content("thesis.txt"), "the user's");
}

// Each removal and rename of a recovery goes through the file-call table:
// one that fails is told, and leaves its file as it was.
TEST_F(Recovery, AFailedStepIsToldAndLeavesItsFile)
{
    make("and_run7.txt", "earlier and");
    record_entry a = entry("and_run7.txt");
    sys.unlinkat = [](int, const char*) {
        errno = EROFS;
        return -1;
    };
    auto steps = recover_in_folder(record(run_phase::writing, {a}));
    sys = real_sys_io();
    EXPECT_EQ(steps_of(steps), (std::set<std::string>{
                                   step(recovery_step::what::removed, "daqsplit-and_run7.txt-77-0.tmp failed"),
                                   step(recovery_step::what::removed, "daqsplit-and_run7.txt-77-3.bak failed"),
                               }));
    EXPECT_EQ(folder_.listing().size(), 3u);
}

#endif

#ifdef __linux__

// The read lease, as the file-call table answers it: refused while another
// holds the file open for writing, but for a moment, which is a copy of a
// closed writer's descriptor; and on a network's file system, where the
// client refuses leases of its own accord, the file's state tells instead.
TEST(ReadLease, AWriterIsOneThatStays)
{
    static int refusals;
    static bool networked;
    struct {
        const char* why;
        int refusals;
        bool network;
        bool converts;
    } cases[] = {
        {"a moment's copy of a writer's descriptor", 5, false, true},
        {"a writer that stays", 1 << 30, false, false},
        {"a network's client that takes no lease", 1 << 30, true, true},
    };
    conversion_folder folder("lease");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        folder.lay_out(false);
        refusals = c.refusals;
        networked = c.network;
        sys.read_lease = [](int fd, bool take, int signal) {
            if (take && refusals > 0) {
                --refusals;
                errno = EAGAIN;
                return -1;
            }
            return real_sys_io().read_lease(fd, take, signal);
        };
        sys.on_network = [](int) { return networked; };
        conversion_result result = convert_measurement_file(folder.base());
        sys = real_sys_io();
        EXPECT_EQ(result.succeeded, c.converts);
        if (!c.converts) {
            ASSERT_EQ(result.problems.size(), 1u);
            EXPECT_EQ(result.problems[0].kind, problem_kind::open_for_writing);
        }
    }
}

#endif

}  // namespace
}  // namespace daqsplit
