// The copies of a run's record, one beside each section file it replaces
// (where links lead), each in a file of the running user's own that no one
// else could have written; and the recovery of what the records of killed
// runs of the same user name. A record is found by its name, which follows
// from its section file's and the user's, never by a listing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "replacement/run_record.h"
#include "replacement/turn_lock.h"

namespace daqsplit {

class record_store {
public:
    record_store();
    record_store(const record_store&) = delete;
    record_store& operator=(const record_store&) = delete;
    // Removes this run's copies, unless end() did.
    ~record_store();

    // Brings what killed runs of this user left beside `places` (section
    // files where links lead, whose turns `turn` holds) to whole sets, as
    // their records say (see recover()), with the signals that end the
    // process deferred meanwhile. A record that names files beyond these
    // is acted on only where their folders are still the ones recorded
    // and their turns can be had at once, then held until `turn` ends;
    // otherwise it is left for a later run. A record that another user
    // could have written, or that cannot be read, is left as it is, and
    // nothing it names is touched.
    std::vector<recovery_step> recover_killed_runs(const std::vector<std::string>& places, turn_lock& turn);

    // Makes `record` the state of every copy; the copies are made at the
    // first call, beside each entry's target. 0 or the first errno. A copy
    // is kept only where it is a file that no one else may write: nowhere
    // else is one written.
    int keep(const run_record& record);

    // Removes this run's copies; returns those that could not be removed.
    std::vector<left_file> end();

    // A folder, open, as this run names it.
    struct folder;

private:
    // The folder `shown` names, opened once; nullptr where it cannot be.
    folder* reach(const std::string& shown);

    std::vector<std::unique_ptr<folder>> folders_open_;
    struct copy;
    std::vector<std::unique_ptr<copy>> copies_;
    // The entries' folders, as a record names them.
    std::vector<std::string> folders_;
    std::vector<file_identity> folder_ids_;
    bool made_ = false;
};

}  // namespace daqsplit
