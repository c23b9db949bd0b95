// Output files that are written under temporary names in their targets'
// directories and take their targets' places together, only once all of
// them are complete, so a failed conversion leaves every target as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "replacement/run_record.h"
#include "system/platform.h"

namespace daqsplit {

class staged_file {
public:
    explicit staged_file(std::string target);
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    // Removes the temporary unless it was put in place.
    ~staged_file();

    // Why a target is refused where no errno says it.
    enum class refusal : std::uint8_t {
        none,
        planted_link,  // a link in a shared folder that the kernel would not follow
        not_regular,   // a device, a FIFO, a socket: nothing to replace by a file
        not_replaceable,  // another user's, in a sticky folder: the process may not rename over it
        folder,        // the temporary cannot be made in the target's folder
        lock_file,     // a lock file that gives conversions their turns
    };

    // Finds where the target is replaced and checks that an existing one
    // may be written; nothing is made yet. Returns 0 or an errno (EPERM
    // with refusal() where the target is refused).
    int inspect();
    // Chooses the temporary's name, so that the record can name it before
    // it exists.
    void plan_temporary();
    // Inspects, where that was not done, then creates the temporary
    // exclusively. Returns 0 or an errno; NAME_TAKEN where another file
    // has the name, after choosing the next, which open() tries once the
    // record names it.
    int open();
    static constexpr int NAME_TAKEN = -1;

    refusal refused() const { return refusal_; }
    // With refusal::folder, the folder, as the target's name gives it (""
    // for the current one); with refusal::planted_link, the link; with
    // refusal::lock_file, the lock file.
    const std::string& refused_name() const { return refused_name_; }
    // The existing target's identity, after inspect(), where it could be
    // read, also where inspect() then failed.
    bool identified() const { return identified_; }
    const file_state& target_state() const { return target_state_; }

    // The temporary's descriptor, after a successful open(); written by
    // the owner, closed by finish() or discard().
    int fd() const { return fd_; }
    // Whether the target existed at open(), so the temporary will replace it.
    bool replaces() const { return target_exists_; }

    // Gives a replaced target's owner and group, where the process may,
    // and its permission bits to the written temporary and closes it.
    // Returns 0 or an errno.
    int finish();

    // Removes the temporary unless it took the target's place. Returns 0,
    // or the errno of a failed removal with the temporary's name in `left`.
    int discard(std::string& left);

    const std::string& target() const { return target_; }
    // Where an existing target's content is kept while targets are
    // replaced, and whether it is there.
    const std::string& backup() const { return backup_; }
    bool backup_made() const { return backup_made_; }

    // What the record of the run says of this file.
    record_entry entry() const;
    // Whether, after inspect(), both are replaced in one place: the same
    // name in the same folder, whether or not a file is there yet.
    bool same_place(const staged_file& o) const;

private:
    friend bool replace_together(staged_file* const* files, size_t count, struct replace_report& report,
                                 const std::function<void(run_phase)>& note);

    void name_backup();
    // Makes the backup; sets `unlike_record` where it is not as name_backup()
    // put it in the record (another name, a copy).
    int make_backup(bool& unlike_record);
    int commit();
    void close_guard();
    int restore();
    void remove_backup();

    std::string target_;
    // Where the file is replaced: the target, or, where that is a symbolic
    // link, the file it leads to, so the link stays.
    std::string place_;
    bool inspected_ = false;
    bool identified_ = false;
    refusal refusal_ = refusal::none;
    std::string refused_name_;
    file_state target_state_;
    file_identity target_was_;
    file_identity place_folder_;
    int attempt_ = 0;
    // Named before it is made, and still so in the record once it has
    // taken its target's place.
    std::string temporary_;
    bool temporary_made_ = false;
    file_identity temporary_is_;
    std::string backup_;
    file_identity backup_is_;
    bool backup_made_ = false;
    bool only_copy_ = false;  // the backup holds the only earlier content
    int fd_ = -1;
    // On Windows a second handle on the temporary, with the right to delete
    // it as the one it is written by has, held from when the temporary is
    // made until it has taken its place, after the written one is closed
    // too: no other program (an indexer,
    // a sync client, a virus scanner that reads each new file) can then
    // open it without delete sharing, which would keep it from being
    // renamed or removed. -1 elsewhere.
    int guard_ = -1;
    bool target_exists_ = false;
    mode_t target_mode_ = 0;
    unsigned target_owner_ = 0;
    unsigned target_group_ = 0;
};

struct replace_report {
    const staged_file* failed = nullptr;  // the file that could not take its place
    int error = 0;
    // Replaced before the failure and not restored: its earlier content
    // stays whole in its backup.
    std::vector<const staged_file*> not_restored;
    // Its backup could not be removed; it holds the earlier content.
    std::vector<const staged_file*> backup_left;
};

// Called at each step of the replacing, before the step is taken, so that
// the run's record can say it.
using phase_note = std::function<void(run_phase)>;

// Puts every finished file in its target's place, or, reporting why, leaves
// every target as it was. Existing targets are first linked (or, without
// hard links, copied) to backups, so that those already replaced can be
// restored when a later one fails.
bool replace_together(staged_file* const* files, size_t count, replace_report& report, const phase_note& note);

}  // namespace daqsplit
