#include "replacement/staged_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <new>
#include <utility>


#include "replacement/staged_names.h"
#include "system/platform.h"
#include "system/signal_cleanup.h"
#include "system/sys_io.h"

namespace daqsplit {
namespace {

constexpr int NAME_ATTEMPTS = 100;

// A name beside `target` for this process: its stem, the process ID, a
// counter and the kind.
std::string sibling_name(const std::string& target, std::string_view kind, int attempt)
{
    static unsigned counter = 0;
    size_t directory = directory_length(target);
    std::string name = target.substr(0, directory) + staged_stem(std::string_view(target).substr(directory));
    name += std::to_string(process_id()) + "-" + std::to_string(counter++);
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return name.append(kind);
}

// Copies `from` into a new file `to`; 0 or an errno. For file systems that
// have no hard links.
int copy_file(const char* from, const char* to)
{
    int in = sys.open(from, O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) return errno;
    // No more open than the file copied, from the start.
    struct stat st;
    if (sys.fstat(in, &st) != 0) {
        int error = errno;
        sys.close(in);
        return error;
    }
    int out = sys.open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int error = errno;
        sys.close(in);
        return error;
    }
    // The original's access control list, or none, before any mode that
    // would let others in by the folder's default list.
    int error = sys.copy_attributes(from, to);
    if (error == 0 && sys.fchmod(out, st.st_mode & 07777) != 0) error = errno;
    char buffer[64 * 1024];
    while (error == 0) {
        ssize_t n = sys.read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error = errno;
            break;
        }
        error = write_all(out, buffer, static_cast<size_t>(n));
        if (error != 0) break;
    }
    sys.close(in);
    if (sys.close(out) != 0 && error == 0) error = errno;
    if (error != 0) sys.unlink(to);
    return error;
}

}  // namespace

staged_file::staged_file(std::string target) : target_(std::move(target)) {}

// A backup left at this point holds an earlier content that could not be
// restored: it stays.
staged_file::~staged_file()
{
    std::string left;
    discard(left);
}

int staged_file::inspect()
{
    inspected_ = true;
    link_chain chain = final_target(target_);
    if (!chain.planted.empty()) {
        refusal_ = refusal::planted_link;
        refused_name_ = chain.planted;
        return EPERM;
    }
    place_ = std::move(chain.place);
    // Replaced, it would end another conversion's turn and be removed
    // with it.
    if (is_lock_name(place_) || is_record_name(place_)) {
        refusal_ = refusal::lock_file;
        refused_name_ = place_;
        return EPERM;
    }
    struct stat folder;
    if (folder_state(place_, folder) == 0) place_folder_ = file_identity::of(folder);
    // Only a regular file is replaced; nothing else is even opened, as
    // opening a device may act on it.
    struct stat named;
    if (sys.stat(place_.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        refusal_ = refusal::not_regular;
        return EPERM;
    }
    // Which file it is, told before it is opened for writing, which a
    // share mode may refuse (the measurement file, open on Windows).
    int reader = sys.open(place_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (reader >= 0) {
        identified_ = read_file_state(reader, target_state_) == 0;
        sys.close(reader);
    }
    // Opening for writing without truncation changes nothing, and it is
    // the one test that also holds for root and read-only file systems.
    int probe = sys.open(place_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | OPEN_TO_REPLACE, 0);
    if (probe >= 0) {
        struct stat st;
        int failed = sys.fstat(probe, &st) != 0 ? errno : 0;
        // The earlier content stays as it is until the new one is in place,
        // and its cached pages with it: given back now, they serve the new
        // content, which would otherwise need as much fresh memory.
        if (failed == 0 && S_ISREG(st.st_mode)) sys.drop_cached(probe);
        sys.close(probe);
        if (failed != 0) return failed;
        if (!may_replace(place_, st)) {
            refusal_ = refusal::not_replaceable;
            return EPERM;
        }
        target_exists_ = true;
        target_was_ = file_identity::of(st);
        target_mode_ = st.st_mode & 07777;
        target_owner_ = static_cast<unsigned>(st.st_uid);
        target_group_ = static_cast<unsigned>(st.st_gid);
    } else if (errno != ENOENT) {
        return errno;
    }
    return 0;
}

void staged_file::plan_temporary() { temporary_ = sibling_name(place_, TEMPORARY_SUFFIX, attempt_++); }

int staged_file::open()
{
    if (!inspected_) {
        if (int error = inspect()) return error;
    }
    if (temporary_.empty()) plan_temporary();
    // No signal between the temporary's creation and its registration.
    signals_deferred deferred;
    // No more open than the file it replaces, from the start: it takes
    // that file's mode once it is finished. Made with the right to delete
    // it, so that from its first moment no program that shares no deleting
    // can open it, before the guard is there too.
    fd_ = sys.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | OPEN_TO_REPLACE,
                   target_exists_ ? 0600 : 0666);
    if (fd_ >= 0) {
        temporary_made_ = true;
        // Unknown, the record names it without its identity.
        struct stat st;
        if (sys.fstat(fd_, &st) == 0) temporary_is_ = file_identity::of(st);
        if (OPEN_TO_REPLACE != 0) guard_ = sys.open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | OPEN_TO_REPLACE, 0);
        int error = keep_removable(temporary_.c_str());
        if (error != 0) {
            std::string left;
            discard(left);
        }
        return error;
    }
    int error = errno;
    if (error == EEXIST) {
        // Another file has the name: the next, once the record names it.
        if (attempt_ >= NAME_ATTEMPTS) return EEXIST;
        plan_temporary();
        return NAME_TAKEN;
    }
    refusal_ = refusal::folder;
    // Named without its last separator, but for a root ("/", "C:\\").
    size_t folder = directory_length(place_);
    bool root = folder <= 1 || place_[folder - 2] == ':';
    refused_name_ = place_.substr(0, root ? folder : folder - 1);
    return error;
}

int staged_file::finish()
{
    int error = 0;
    // Owner first: a change of owner clears the set-user-ID bits. Only
    // root may give a file away: others keep what they may.
    if (target_exists_ && sys.fchown(fd_, target_owner_, target_group_) != 0 && errno != EPERM) error = errno;
    // A colleague's access by an access control list, a comment: kept;
    // the list before the mode, so that the folder's default list lets no
    // one else in meanwhile.
    if (error == 0 && target_exists_) error = sys.copy_attributes(place_.c_str(), temporary_.c_str());
    if (error == 0 && target_exists_ && sys.fchmod(fd_, target_mode_) != 0) error = errno;
    if (sys.close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    return error;
}

void staged_file::name_backup()
{
    if (!target_exists_) return;
    backup_ = sibling_name(place_, BACKUP_SUFFIX, 0);
    // A hard link is the target itself.
    backup_is_ = target_was_;
}

int staged_file::make_backup(bool& unlike_record)
{
    if (!target_exists_) return 0;
    for (int attempt = 1; attempt <= NAME_ATTEMPTS; ++attempt) {
        int error = sys.link(place_.c_str(), backup_.c_str()) == 0 ? 0 : errno;
        // A file system without hard links gets a copy.
        if (error != 0 && error != EEXIST) {
            error = copy_file(place_.c_str(), backup_.c_str());
            struct stat st;
            if (error == 0 && sys.lstat(backup_.c_str(), &st) == 0) {
                backup_is_ = file_identity::of(st);
            }
            unlike_record = true;
        }
        if (error == 0) {
            backup_made_ = true;
            return 0;
        }
        if (error != EEXIST) return error;
        try {
            backup_ = sibling_name(place_, BACKUP_SUFFIX, attempt);
        } catch (const std::bad_alloc&) {
            return ENOMEM;  // the backups made so far are then removed
        }
        unlike_record = true;
    }
    return EEXIST;
}

record_entry staged_file::entry() const
{
    size_t directory = directory_length(place_);
    auto plain = [&](const std::string& name) { return name.empty() ? name : name.substr(directory); };
    record_entry e;
    e.folder = place_.substr(0, directory);
    e.target = place_.substr(directory);
    e.target_was = target_was_;
    e.target_owner = target_owner_;
    e.temporary = plain(temporary_);
    e.temporary_is = temporary_is_;
    e.backup = plain(backup_);
    e.backup_is = backup_is_;
    e.kept = only_copy_;
    return e;
}

bool staged_file::same_place(const staged_file& o) const
{
    size_t directory = directory_length(place_);
    size_t other = directory_length(o.place_);
    return place_folder_.known() && place_folder_ == o.place_folder_ &&
           std::string_view(place_).substr(directory) == std::string_view(o.place_).substr(other);
}

int staged_file::commit()
{
    if (sys.rename(temporary_.c_str(), place_.c_str()) != 0) return errno;
    forget_removable(temporary_.c_str());
    temporary_made_ = false;
    // A file that is open may not be replaced, as a restore would.
    close_guard();
    return 0;
}

void staged_file::close_guard()
{
    if (guard_ < 0) return;
    sys.close(guard_);
    guard_ = -1;
}

int staged_file::restore()
{
    int failed = !backup_made_ ? sys.unlink(place_.c_str()) : sys.rename(backup_.c_str(), place_.c_str());
    if (failed != 0) return errno;
    backup_made_ = false;
    return 0;
}

void staged_file::remove_backup()
{
    if (backup_made_ && sys.unlink(backup_.c_str()) == 0) backup_made_ = false;
}

int staged_file::discard(std::string& left)
{
    if (fd_ >= 0) {
        sys.close(fd_);
        fd_ = -1;
    }
    close_guard();
    if (!temporary_made_) return 0;
    int error = sys.unlink(temporary_.c_str()) == 0 ? 0 : errno;
    forget_removable(temporary_.c_str());
    if (error != 0) left = temporary_;
    temporary_made_ = false;
    return error;
}

bool replace_together(staged_file* const* files, size_t count, replace_report& report, const phase_note& note)
{
    // No allocation once the first target is replaced: room for every
    // report first.
    report.not_restored.reserve(count);
    report.backup_left.reserve(count);
    // A signal waits until the targets are all new or all as they were.
    signals_deferred deferred;
    auto drop_backups = [&](size_t from, size_t to) {
        for (size_t j = from; j < to; ++j) {
            files[j]->remove_backup();
            if (files[j]->backup_made()) report.backup_left.push_back(files[j]);
        }
    };
    auto fail = [&](size_t at, int error) {
        report.failed = files[at];
        report.error = error;
        return false;
    };
    // The backups are named in the record before they are made, so that a
    // run killed at any point leaves nothing unnamed.
    for (size_t i = 0; i < count; ++i) files[i]->name_backup();
    note(run_phase::replacing);
    bool unlike_record = false;
    for (size_t i = 0; i < count; ++i) {
        if (int error = files[i]->make_backup(unlike_record)) {
            note(run_phase::writing);
            drop_backups(0, i);
            return fail(i, error);
        }
    }
    if (unlike_record) note(run_phase::replacing);
    for (size_t i = 0; i < count; ++i) {
        if (int error = files[i]->commit()) {
            note(run_phase::restoring);
            for (size_t j = 0; j < i; ++j) {
                if (files[j]->restore() != 0) {
                    files[j]->only_copy_ = true;
                    report.not_restored.push_back(files[j]);
                }
            }
            drop_backups(i, count);
            note(run_phase::failed);
            return fail(i, error);
        }
    }
    drop_backups(0, count);
    return true;
}

}  // namespace daqsplit
