// The names of the files a conversion makes beside a section file: its
// temporary and its backup, the lock file of its turn and the record of
// its run. One home for each shape, so that a later run can tell what a
// name was made for, and a record may name nothing else.
#pragma once

#include <string>
#include <string_view>

namespace daqsplit {

constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
constexpr std::string_view BACKUP_SUFFIX = ".bak";

// What every temporary and backup of the section file `target_file` (a
// name without folder) begins with: "daqsplit-", that name, so that a user
// can tell what it is, and "-"; a hash of the name where it would grow too
// long.
std::string staged_stem(std::string_view target_file);

// Whether `name` has the shape of a temporary or backup (by `suffix`) of
// `target_file`: its stem, a process ID, "-", a counter, perhaps "-" and
// an attempt, and the suffix.
bool is_staged_name(std::string_view name, std::string_view target_file, std::string_view suffix);

// The lock file that gives the turns of `target_file`, and the record that
// `user`'s run keeps beside it, in the same folder.
std::string lock_file_name(std::string_view target_file);
std::string record_file_name(std::string_view target_file, unsigned user);

// Whether the file part of `path` has the shape of a lock file's name, or
// of a record's.
bool is_lock_name(std::string_view path);
bool is_record_name(std::string_view path);

// Whether `name` names a file within its folder and nothing else: not
// empty, no separator, neither "." nor "..".
bool is_plain_name(std::string_view name);

}  // namespace daqsplit
