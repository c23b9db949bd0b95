// What went wrong in a conversion, as data: which file, what, and what the
// front end needs to word it with the fix.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "conversion/file_names.h"
#include "conversion/section_outcome.h"

namespace daqsplit {

enum class problem_kind : std::uint8_t {
    cannot_read,   // the measurement file `file`: the system's `error`; `other` a name there is in another case
    cannot_write,  // the section file `file` (or what stands in its way): `error`
    folder_not_writable,  // no file can be made in the folder `file` ("": the current one): `error`
    planted_link,  // the section file `file` is a link planted by another user in a shared folder
    not_regular,   // the section file `file` exists and is no regular file
    not_replaceable,  // the section file `file` is another user's, in a sticky folder
    is_the_measurement,  // the section file `file` is the measurement file `other`
    same_file,     // the section files `file` and `other` are one file
    not_a_lock_file,  // the lock file's name `file` holds something else
    malformed,     // the measurement file `file` stopped as `stop` says, in `section`
    measurement_device,  // the measurement file `file` is a device, not a file
    utf16,         // the measurement file `file` is UTF-16 text
    empty,         // the measurement file `file` is empty
    no_text,       // the measurement file `file` holds nothing but separators
    zero_bytes,    // the measurement file `file` holds nothing but zero bytes
    changed,       // the measurement file `file` changed while it was read
    opened_while_read,  // another program opened the measurement file `file` for writing while it was read
    changed_just_before,  // the measurement file `file` may have changed while read, or just before
    open_for_writing,  // another program holds the measurement file `file` open for writing
    held_unshared,  // another program holds the measurement file `file` open and lets no other read it
    not_restored,  // the section file `file` was replaced, and its earlier content is in `other`
    new_left,      // the section file `file` was new and could not be removed again
    backup_left,   // the backup `file` could not be removed; it holds the earlier `other`
    not_removed,   // the temporary `file` could not be removed: `error`
    out_of_memory, // the conversion ran out of memory, wherever it struck
    lock_file,     // the section file `file` leads to the lock file or record `other`
    no_turn,       // no turn can be had on the lock file `file`: `error`
    // Notices: what the record of an earlier run that was ended named, and
    // what became of it.
    leftover_removed,   // `file`, left for `other`, removed (unless `error`)
    leftover_put_in_place,  // the whole temporary `file` put in the place of `other` (unless `error`)
    leftover_put_back,  // the backup `file` put back in the place of `other` (unless `error`)
    leftover_left,      // the whole temporary `file` left, as `other` changed since
    leftover_kept,      // the backup `file` holds the only earlier content of `other`
    record_unreadable,  // the record `file` cannot be read, or names what no record may
    record_others,      // the record `file` is one that another user could have written
};

struct problem {
    // A system error of ENOMEM is the shortage of memory it reports.
    problem(problem_kind what, std::string name, int errno_value = 0)
        : kind(errno_value == ENOMEM ? problem_kind::out_of_memory : what), file(std::move(name)), error(errno_value)
    {
    }

    problem_kind kind;
    std::string file;
    int error;
    std::string other;
    // For a missing measurement file: how `other`, a file there, differs.
    nearby_file::kind nearby = nearby_file::kind::none;
    size_t section = 0;
    section_outcome stop;
    // The base name was typed at the prompt, not given on the command line.
    bool typed = false;
};

}  // namespace daqsplit
