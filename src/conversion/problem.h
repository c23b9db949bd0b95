// What went wrong in a conversion, as data: which file, what, and what the
// front end needs to word it with the fix.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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
    utf16,         // the measurement file `file` is UTF-16 text
    empty,         // the measurement file `file` is empty
    no_text,       // the measurement file `file` holds nothing but separators
    zero_bytes,    // the measurement file `file` holds nothing but zero bytes
    changed,       // the measurement file `file` changed while it was read
    changed_just_before,  // the measurement file `file` may have changed while read, or just before
    open_for_writing,  // another program holds the measurement file `file` open for writing
    not_restored,  // the section file `file` was replaced, and its earlier content is in `other`
    new_left,      // the section file `file` was new and could not be removed again
    backup_left,   // the backup `file` could not be removed; it holds the earlier `other`
    not_removed,   // the temporary `file` could not be removed: `error`
    out_of_memory, // the conversion ran out of memory, wherever it struck
    leftover_removed,   // notice: `file`, left by an earlier run of `other`, removed (unless `error`)
    leftover_restored,  // notice: the backup `file` put back as the missing `other` (unless `error`)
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
    size_t section = 0;
    section_outcome stop;
};

}  // namespace daqsplit
