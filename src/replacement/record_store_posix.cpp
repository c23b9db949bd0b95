// The run's record on POSIX systems: files of the user's own, reached
// through their folders' descriptors, never through a link.
#include "replacement/record_store.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "replacement/staged_names.h"
#include "system/platform.h"
#include "system/signal_cleanup.h"
#include "system/sys_io.h"

namespace daqsplit {

// A folder, open, as this run names it.
struct record_store::folder {
    int fd = -1;
    file_identity is;
    std::string shown;  // "" or ending in a separator

    folder() = default;
    folder(const folder&) = delete;
    folder& operator=(const folder&) = delete;
    ~folder()
    {
        if (fd >= 0) sys.close(fd);
    }

    // 0 or an errno.
    int open(std::string name)
    {
        shown = std::move(name);
        fd = sys.open(shown.empty() ? "." : shown.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC, 0);
        struct stat st;
        if (fd < 0 || sys.fstat(fd, &st) != 0) return errno != 0 ? errno : EIO;
        is = file_identity::of(st);
        return 0;
    }
};

using open_folder = record_store::folder;

namespace {

// What a copy may be at the most: a few hundred states of long names.
constexpr size_t RECORD_MAX = 1024 * 1024;

// Whether the open record `fd` is one that no one but `user` could have
// written: a regular file of that user's, with no other name, that its
// mode lets no one else write. An access control list that names others
// is bounded by its mask, which the group bits of the mode show.
bool trusted(int fd, unsigned user)
{
    struct stat st;
    return sys.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned>(st.st_uid) == user &&
           st.st_nlink == 1 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string content_of(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = sys.read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() + static_cast<size_t>(n) > RECORD_MAX) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The folder `shown` as a record names it: its absolute path, ending in a
// separator; "" where the working folder cannot be told.
std::string absolute_folder(const std::string& shown)
{
    if (!shown.empty() && shown[0] == '/') return shown;
    std::string here(4096, '\0');
    if (::getcwd(&here[0], here.size()) == nullptr) return std::string();
    here.resize(here.find('\0'));
    if (here.back() != '/') here += '/';
    return here + shown;
}

// A copy of a killed run's record, read and checked.
struct found_copy {
    size_t folder;  // of the folders opened
    std::string name;
    run_record record;
};

// What a copy of a record is, for the runs of one user.
enum class copy_found : std::uint8_t {
    none,
    acted_on,    // one to act on
    unstarted,   // the user's, made by a run killed before its first state was whole: it names nothing
    others,      // another user could have written it
    unreadable,  // damaged, of another version, or not of this folder
};

copy_found read_copy(const open_folder& folder, const std::string& name, unsigned user, run_record& record)
{
    int fd = sys.openat(folder.fd, name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return errno == ENOENT ? copy_found::none : copy_found::unreadable;
    bool ours = trusted(fd, user);
    std::string text = ours ? content_of(fd) : std::string();
    sys.close(fd);
    if (!ours) return copy_found::others;
    // A copy lies in the folder it was made in, and says so.
    if (decode(text, record)) {
        return record.owner == user && record.here.inode == folder.is.inode ? copy_found::acted_on
                                                                           : copy_found::unreadable;
    }
    return is_unfinished_record(text) ? copy_found::unstarted : copy_found::unreadable;
}

}  // namespace

struct record_store::copy {
    open_folder* folder = nullptr;
    std::string name;
    std::string path;  // as the signal handler removes it
    int fd = -1;
    bool written = false;  // a file no one else may write, removed on a signal
    std::int64_t size = 0;
};

record_store::record_store() = default;

record_store::~record_store() { end(); }

record_store::folder* record_store::reach(const std::string& shown)
{
    for (const auto& f : folders_open_) {
        if (f->shown == shown) return f.get();
    }
    auto f = std::make_unique<folder>();
    if (f->open(shown) != 0) return nullptr;
    folders_open_.push_back(std::move(f));
    return folders_open_.back().get();
}

std::vector<recovery_step> record_store::recover_killed_runs(const std::vector<std::string>& places, turn_lock& turn)
{
    // A signal waits until every record acted on is acted on whole.
    signals_deferred deferred;
    std::vector<recovery_step> steps;
    unsigned user = process_user();
    std::vector<open_folder*> folders;
    std::vector<std::string> targets;  // the target of each place, in folders[i]
    std::vector<found_copy> found;
    for (const std::string& place : places) {
        size_t directory = directory_length(place);
        open_folder* at = reach(place.substr(0, directory));
        if (at == nullptr) continue;
        const open_folder& folder = *at;
        std::string target = place.substr(directory);
        std::string name = record_file_name(target, user);
        run_record record;
        copy_found read = read_copy(folder, name, user, record);
        bool names_it = std::any_of(record.entries.begin(), record.entries.end(), [&](const record_entry& e) {
            return e.folder_is == record.here && e.target == target;
        });
        if (read == copy_found::acted_on && !names_it) read = copy_found::unreadable;
        if (read == copy_found::others || read == copy_found::unreadable) {
            auto what = read == copy_found::others ? recovery_step::what::others : recovery_step::what::unreadable;
            steps.push_back({what, folder.shown + name, std::string(), 0});
        }
        // Nothing was made by a run before its record named it.
        if (read == copy_found::unstarted && sys.unlinkat(folder.fd, name.c_str()) != 0 && errno != ENOENT) {
            steps.push_back({recovery_step::what::removed, folder.shown + name, std::string(), errno});
        }
        folders.push_back(at);
        targets.push_back(std::move(target));
        bool seen = std::any_of(found.begin(), found.end(), [&](const found_copy& f) {
            return folders[f.folder]->is == at->is && f.name == name;
        });
        if (read == copy_found::acted_on && !seen) found.push_back({folders.size() - 1, name, std::move(record)});
    }
    std::vector<bool> done(found.size(), false);
    for (size_t first = 0; first < found.size(); ++first) {
        if (done[first]) continue;
        run_record run = found[first].record;
        const open_folder& home = *folders[found[first].folder];
        // Where the record's own file system now lies: a folder recorded
        // on it is compared by its inode there.
        auto now_on = [&](file_identity recorded) {
            return recorded.device == run.here.device ? home.is.device : recorded.device;
        };
        auto is_folder = [&](const open_folder& f, file_identity recorded) {
            return f.is.inode == recorded.inode && f.is.device == now_on(recorded);
        };
        std::vector<entry_folder> reached;
        std::vector<std::pair<const open_folder*, std::string>> copies;
        bool whole = true;
        for (const record_entry& e : run.entries) {
            const open_folder* folder = nullptr;
            bool own_turn = false;
            for (size_t i = 0; i < folders.size(); ++i) {
                if (!is_folder(*folders[i], e.folder_is)) continue;
                folder = folders[i];
                own_turn = own_turn || targets[i] == e.target;
            }
            // Beyond this run's own folders: by the path recorded, where it
            // still leads to the folder recorded.
            if (folder == nullptr) folder = reach(e.folder);
            if (folder == nullptr || !is_folder(*folder, e.folder_is)) {
                whole = false;
                break;
            }
            if (!own_turn && !turn.take_at_once(turn_lock::lock_path(folder->shown + e.target))) {
                whole = false;
                break;
            }
            reached.push_back({folder->fd, folder->is.device, folder->shown});
            std::string name = record_file_name(e.target, user);
            run_record copy;
            copy_found read = read_copy(*folder, name, user, copy);
            if (read == copy_found::acted_on && copy.run == run.run) run.phase = std::min(run.phase, copy.phase);
            if ((read == copy_found::acted_on && copy.run == run.run) || read == copy_found::unstarted) {
                copies.emplace_back(folder, std::move(name));
            }
        }
        for (size_t later = first; later < found.size(); ++later) {
            if (found[later].record.run == run.run) done[later] = true;
        }
        if (!whole) continue;
        std::vector<recovery_step> acted = recover(run, reached);
        steps.insert(steps.end(), acted.begin(), acted.end());
        // Acted on: its copies go, and what was left is named this once.
        for (const auto& [folder, name] : copies) {
            if (sys.unlinkat(folder->fd, name.c_str()) != 0 && errno != ENOENT) {
                steps.push_back({recovery_step::what::removed, folder->shown + name, std::string(), errno});
            }
        }
    }
    return steps;
}

int record_store::keep(const run_record& record)
{
    unsigned user = process_user();
    if (!made_) {
        made_ = true;
        // Room first: nothing is allocated between a copy's making and its
        // registration.
        copies_.reserve(record.entries.size());
        for (const record_entry& e : record.entries) {
            auto c = std::make_unique<copy>();
            c->folder = reach(e.folder);
            folders_.push_back(c->folder != nullptr ? absolute_folder(e.folder) : std::string());
            folder_ids_.push_back(c->folder != nullptr ? c->folder->is : file_identity());
            if (c->folder == nullptr || folders_.back().empty()) continue;
            c->name = record_file_name(e.target, user);
            c->path = e.folder + c->name;
            signals_deferred deferred;
            c->fd = sys.openat(c->folder->fd, c->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                               0600);
            if (c->fd < 0) continue;
            // A file system that gives every file the same owner and mode
            // (FAT) keeps no record that could be trusted: none is written
            // there, and the file goes when the turn ends.
            c->written = trusted(c->fd, user) && keep_removable(c->path.c_str()) == 0;
            copies_.push_back(std::move(c));
        }
    }
    run_record state = record;
    for (size_t i = 0; i < state.entries.size() && i < folders_.size(); ++i) {
        state.entries[i].folder = folders_[i];
        state.entries[i].folder_is = folder_ids_[i];
    }
    int error = 0;
    for (const auto& c : copies_) {
        if (!c->written) continue;
        state.here = c->folder->is;
        std::string text = encode(state);
        // Appended: a state cut short by a kill leaves the one before it
        // the last whole one, and a failed write is written over by the
        // next.
        size_t at = 0;
        while (at < text.size()) {
            ssize_t n = sys.pwrite(c->fd, text.data() + at, text.size() - at, c->size + static_cast<std::int64_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        if (at == text.size()) {
            c->size += static_cast<std::int64_t>(at);
        } else if (error == 0) {
            error = errno != 0 ? errno : EIO;
        }
    }
    return error;
}

std::vector<left_file> record_store::end()
{
    std::vector<left_file> left;
    for (const auto& c : copies_) {
        {
            signals_deferred deferred;
            if (sys.unlinkat(c->folder->fd, c->name.c_str()) != 0) left.push_back({c->path, errno});
            if (c->written) forget_removable(c->path.c_str());
        }
        sys.close(c->fd);
    }
    copies_.clear();
    return left;
}

}  // namespace daqsplit
