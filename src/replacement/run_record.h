// The record of what a run makes beside its section files: its temporaries
// and backups, each by name and by which file it is, and how far the run
// got. The run keeps a copy beside each section file it replaces (where
// links lead), in a file of its own that no one else may write; one that
// ends removes them, one that is killed leaves them, and the next run of
// the same user that takes the turn acts on exactly what the record names,
// where it is still what the killed run made, and on nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace daqsplit {

// Which file a name leads to; none where it is not known.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    static file_identity of(const struct stat& st)
    {
        return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const file_identity& o) const { return device == o.device && inode == o.inode; }
};

// How far a run got. Each step is written to every copy of the record
// before the run acts on it, so copies differ only where the run was
// killed while it wrote them, before it acted: the earliest step counts.
enum class run_phase : std::uint8_t {
    writing,    // the temporaries are being made and written; nothing is replaced yet
    replacing,  // every temporary is whole: they take their targets' places
    restoring,  // a replacement failed: the backups go back in their places
    failed,     // restored as far as it could be: what is kept is the only earlier content
};

// One section file of the run, where links lead, and what the run made
// beside it. Every name is a plain name within `folder`.
struct record_entry {
    // As the run names it ("" for the current folder, else ending in a
    // separator); in a record that was kept, its absolute path.
    std::string folder;
    file_identity folder_is;
    std::string target;
    file_identity target_was;  // the target before the run, where there was one
    unsigned target_owner = 0;
    std::string temporary;
    file_identity temporary_is;  // unknown until the temporary is made
    std::string backup;  // empty where the target did not exist
    file_identity backup_is;
    bool kept = false;  // the backup holds the only earlier content: never removed

private:
    auto fields() const
    {
        return std::tie(folder, folder_is, target, target_was, target_owner, temporary, temporary_is, backup,
                        backup_is, kept);
    }

public:
    bool operator==(const record_entry& o) const { return fields() == o.fields(); }
};

struct run_record {
    std::string run;  // which run: the same in every copy
    run_phase phase = run_phase::writing;
    unsigned owner = 0;  // the user whose run it was
    file_identity here;  // the folder this copy lies in, as the run found it
    std::vector<record_entry> entries;

    bool operator==(const run_record& o) const
    {
        return std::tie(run, phase, owner, here, entries) == std::tie(o.run, o.phase, o.owner, o.here, o.entries);
    }
};

// One state of the record, with a check of its own: a copy is the states
// appended one after the other, so that a run killed while it adds one
// leaves the state before it whole.
std::string encode(const run_record& record);
// The last whole state of a copy. False where there is none, where it is
// of another version, or where it names a file that a record of this tool
// may not: anything but plain names, of the shapes of the temporaries and
// backups of its own section files, in absolute folders. Then nothing of
// it may be acted on.
bool decode(std::string_view text, run_record& record);

// Whether `text`, which holds no whole state, is the beginning of one of
// this version: a copy whose first state was cut short.
bool is_unfinished_record(std::string_view text);

// The folder of an entry, as the recovery reaches it: open, and on which
// device its files lie now (a removable disk may come back under another
// number).
struct entry_folder {
    int fd = -1;
    std::uint64_t device = 0;
    std::string shown;  // how messages name it: "" or ending in a separator
};

// What the recovery of a killed run's record did with one file.
struct recovery_step {
    enum class what : std::uint8_t {
        removed,       // a temporary or a backup that is no longer needed, removed
        put_in_place,  // a whole temporary, put in its target's place
        put_back,      // a backup, put back in its target's place
        left,          // a whole temporary left as it is: its target changed since
        kept,          // a backup that holds the only earlier content, left and named
        unreadable,    // a record that cannot be read: nothing touched
        others,        // a record that another user could have written: nothing touched
    };
    what done;
    std::string name;
    std::string target;
    int error = 0;  // where that failed: the file is left as it was
};

// Brings the files of a killed run's `record`, whose entries lie in
// `folders` (one for each), to a whole set: while it was writing, its
// temporaries go; while it was replacing, the rest of its temporaries take
// their places (each was whole, and the run had decided for the new set),
// then its backups go; while it was restoring, its backups go back, and
// its new files where nothing stood before go. What it kept stays. Each
// file is acted on only where it is still the regular file the run made
// (its identity, owned by the run's user or by its target's owner), a
// target only where it is still the one the run found or made; a missing
// target is never made again from a backup.
std::vector<recovery_step> recover(const run_record& record, const std::vector<entry_folder>& folders);

}  // namespace daqsplit
