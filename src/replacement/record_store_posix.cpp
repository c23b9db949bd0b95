// The run's record on POSIX systems: files of the user's own, reached
// through their folders' descriptors, never through a link.
#include "replacement/record_store.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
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

// The working folder's absolute path, ending in a separator; "" where it
// cannot be told.
std::string working_folder()
{
    std::string here(4096, '\0');
    if (::getcwd(&here[0], here.size()) == nullptr) return std::string();
    here.resize(here.find('\0'));
    if (here.back() != '/') here += '/';
    return here;
}

// The folder `shown` as a record names it: its absolute path, ending in a
// separator; "" where the working folder `here` could not be told.
std::string absolute_folder(const std::string& shown, const std::string& here)
{
    if (!shown.empty() && shown[0] == '/') return shown;
    return here.empty() ? here : here + shown;
}

// A copy of a killed run's record, read and checked.
struct found_copy {
    const open_folder* folder;
    std::string name;
    run_record record;
};

// A section file of this run, where links lead: its folder, open, and its
// name there.
struct place_seen {
    open_folder* folder;
    std::string target;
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

namespace {

// The copies of killed runs' records beside `places`, each once, that
// may be acted on; what lies there and may not is told in `steps`, and a
// copy that names nothing goes.
std::vector<found_copy> copies_beside(const std::vector<place_seen>& places, unsigned user,
                                      std::vector<recovery_step>& steps)
{
    std::vector<found_copy> found;
    for (const place_seen& place : places) {
        const open_folder& folder = *place.folder;
        std::string name = record_file_name(place.target, user);
        run_record record;
        copy_found read = read_copy(folder, name, user, record);
        bool names_it = std::any_of(record.entries.begin(), record.entries.end(), [&](const record_entry& e) {
            return e.folder_is == record.here && e.target == place.target;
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
        bool seen = std::any_of(found.begin(), found.end(),
                                [&](const found_copy& f) { return f.folder->is == folder.is && f.name == name; });
        if (read == copy_found::acted_on && !seen) found.push_back({&folder, name, std::move(record)});
    }
    return found;
}

// Acts on the killed run `run` of the copy found in `home`, where every
// folder and turn it names can be had; otherwise it is left for a later
// run. `reach` opens a folder by its path.
void recover_run(run_record run, const open_folder& home, const std::vector<place_seen>& places, turn_lock& turn,
                 unsigned user, const std::function<open_folder*(const std::string&)>& reach,
                 std::vector<recovery_step>& steps)
{
    // Where the record's own file system now lies: a folder recorded on it
    // is compared by its inode there.
    auto is_folder = [&](const open_folder& f, file_identity recorded) {
        std::uint64_t now = recorded.device == run.here.device ? home.is.device : recorded.device;
        return f.is.inode == recorded.inode && f.is.device == now;
    };
    std::vector<entry_folder> reached;
    std::vector<std::pair<const open_folder*, std::string>> copies;
    for (const record_entry& e : run.entries) {
        const open_folder* folder = nullptr;
        bool own_turn = false;
        for (const place_seen& place : places) {
            if (!is_folder(*place.folder, e.folder_is)) continue;
            folder = place.folder;
            own_turn = own_turn || place.target == e.target;
        }
        // Beyond this run's own folders: by the path recorded, where it
        // still leads to the folder recorded.
        if (folder == nullptr) folder = reach(e.folder);
        // Left for a later run where a folder or a turn cannot be had.
        if (folder == nullptr || !is_folder(*folder, e.folder_is)) return;
        if (!own_turn && !turn.take_at_once(turn_lock::lock_path(folder->shown + e.target))) return;
        reached.push_back({folder->fd, folder->is.device, folder->shown});
        std::string name = record_file_name(e.target, user);
        run_record copy;
        copy_found read = read_copy(*folder, name, user, copy);
        bool same_run = read == copy_found::acted_on && copy.run == run.run;
        if (same_run) run.phase = std::min(run.phase, copy.phase);
        if (same_run || read == copy_found::unstarted) copies.emplace_back(folder, std::move(name));
    }
    std::vector<recovery_step> acted = recover(run, reached);
    steps.insert(steps.end(), acted.begin(), acted.end());
    // Acted on: its copies go, and what was left is named this once.
    for (const auto& [folder, name] : copies) {
        if (sys.unlinkat(folder->fd, name.c_str()) != 0 && errno != ENOENT) {
            steps.push_back({recovery_step::what::removed, folder->shown + name, std::string(), errno});
        }
    }
}

}  // namespace

std::vector<recovery_step> record_store::recover_killed_runs(const std::vector<std::string>& places, turn_lock& turn)
{
    // A signal waits until every record acted on is acted on whole.
    signals_deferred deferred;
    std::vector<recovery_step> steps;
    unsigned user = process_user();
    std::vector<place_seen> seen;
    for (const std::string& place : places) {
        size_t directory = directory_length(place);
        if (open_folder* folder = reach(place.substr(0, directory))) seen.push_back({folder, place.substr(directory)});
    }
    std::vector<found_copy> found = copies_beside(seen, user, steps);
    std::vector<std::string> done;  // the runs acted on or left
    for (const found_copy& copy : found) {
        if (std::find(done.begin(), done.end(), copy.record.run) != done.end()) continue;
        done.push_back(copy.record.run);
        recover_run(copy.record, *copy.folder, seen, turn, user, [&](const std::string& path) { return reach(path); },
                    steps);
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
        std::string here = working_folder();
        for (const record_entry& e : record.entries) {
            auto c = std::make_unique<copy>();
            c->folder = reach(e.folder);
            folders_.push_back(c->folder != nullptr ? absolute_folder(e.folder, here) : std::string());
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
