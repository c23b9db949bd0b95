#include "replacement/run_record.h"

#include <cerrno>
#include <charconv>
#include <sys/stat.h>

#include "replacement/staged_names.h"
#include "system/platform.h"
#include "system/sys_io.h"

namespace daqsplit {
namespace {

constexpr std::string_view HEADER = "daqsplit run record 2\n";
constexpr std::string_view END = "end\n";
constexpr std::string_view CHECK = "check ";
constexpr std::string_view PHASES[] = {"writing", "replacing", "restoring", "failed"};

void put_number(std::string& out, std::uint64_t n) { out += std::to_string(n); }

// The key and which file, without the line's end.
void put_key(std::string& out, const char* key, file_identity id)
{
    out += key;
    out += ' ';
    put_number(out, id.device);
    out += ' ';
    put_number(out, id.inode);
}

void put_identity(std::string& out, const char* key, file_identity id)
{
    put_key(out, key, id);
    out += '\n';
}

// A name by its length first: names may hold any byte, a line end too.
void put_name(std::string& out, const char* key, file_identity id, const std::string& name)
{
    put_key(out, key, id);
    out += ' ';
    put_number(out, name.size());
    out += ':';
    out += name;
    out += '\n';
}

// Reads the record's text from the front, each call taking what it names.
class reader {
public:
    explicit reader(std::string_view text) : rest_(text) {}

    bool word(std::string_view expected)
    {
        if (rest_.substr(0, expected.size()) != expected) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    bool line(std::string& text)
    {
        size_t end = rest_.find('\n');
        if (end == std::string_view::npos) return false;
        text.assign(rest_.substr(0, end));
        rest_.remove_prefix(end + 1);
        return true;
    }
    bool number(std::uint64_t& n)
    {
        auto [end, failed] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), n);
        if (failed != std::errc() || end == rest_.data()) return false;
        rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
        return true;
    }
    bool identity(const char* key, file_identity& id)
    {
        return word(key) && word(" ") && number(id.device) && word(" ") && number(id.inode) && word("\n");
    }
    bool name(const char* key, file_identity& id, std::string& name)
    {
        std::uint64_t size = 0;
        if (!(word(key) && word(" ") && number(id.device) && word(" ") && number(id.inode) && word(" ") &&
              number(size) && word(":") && size <= rest_.size())) {
            return false;
        }
        name.assign(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return word("\n");
    }
    bool owner(unsigned& user)
    {
        std::uint64_t n = 0;
        if (!word("owner ") || !number(n) || !word("\n") || n > 0xFFFFFFFFu) return false;
        user = static_cast<unsigned>(n);
        return true;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// Whether a record of this tool may name what `e` names.
bool names_only_its_own(const record_entry& e)
{
    bool backup = e.backup.empty() || is_staged_name(e.backup, e.target, BACKUP_SUFFIX);
    return !e.folder.empty() && e.folder[0] == '/' && is_plain_name(e.target) &&
           is_staged_name(e.temporary, e.target, TEMPORARY_SUFFIX) && backup;
}

// One state, from the front of `in`, without its check.
bool decode_state(reader& in, run_record& record)
{
    record = run_record();
    if (!in.word(HEADER) || !in.word("run ") || !in.line(record.run) || !in.word("phase ")) return false;
    bool known = false;
    for (size_t i = 0; i < std::size(PHASES) && !known; ++i) {
        if (in.word(PHASES[i])) {
            record.phase = static_cast<run_phase>(i);
            known = true;
        }
    }
    if (!known || !in.word("\n") || !in.owner(record.owner) || !in.identity("here", record.here)) return false;
    while (!in.word(END)) {
        record_entry e;
        if (!in.name("folder", e.folder_is, e.folder) || !in.name("target", e.target_was, e.target) ||
            !in.owner(e.target_owner) || !in.name("temporary", e.temporary_is, e.temporary)) {
            return false;
        }
        e.kept = in.word("kept");
        if (!in.name(e.kept ? "" : "backup", e.backup_is, e.backup) || !names_only_its_own(e)) return false;
        record.entries.push_back(std::move(e));
    }
    return true;
}

// Whether `st` is the file `id` in `folder`: by its inode, on the device
// where the folder's files now lie.
bool is_file(const entry_folder& folder, const struct stat& st, file_identity id)
{
    return id.known() && static_cast<std::uint64_t>(st.st_ino) == id.inode &&
           static_cast<std::uint64_t>(st.st_dev) == folder.device;
}

class recovery {
public:
    recovery(const run_record& record, const std::vector<entry_folder>& folders)
        : record_(record), folders_(folders)
    {
    }

    std::vector<recovery_step> steps;

    // Whether `name` is still the regular file `id` that the run made: a
    // file of the run's user, or of its target's owner where root replaced
    // another user's file. Where the record does not know which file it is
    // (the run was killed as it made it), only while the run was writing,
    // and only a file that no other name shares and that only the run's
    // user could have made.
    bool still_made(size_t i, const std::string& name, file_identity id) const
    {
        const record_entry& e = record_.entries[i];
        struct stat st;
        if (name.empty() || sys.fstatat(folders_[i].fd, name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return false;
        }
        auto owner = static_cast<unsigned>(st.st_uid);
        if (!id.known()) {
            return record_.phase == run_phase::writing && owner == record_.owner && st.st_nlink == 1 &&
                   static_cast<std::uint64_t>(st.st_dev) == folders_[i].device;
        }
        return is_file(folders_[i], st, id) && (owner == record_.owner || owner == e.target_owner);
    }
    // Whether the target is now `id`; with `id` unknown, whether it is
    // still missing.
    bool target_is(size_t i, file_identity id) const
    {
        struct stat st;
        if (sys.fstatat(folders_[i].fd, record_.entries[i].target.c_str(), &st) != 0) {
            return !id.known() && errno == ENOENT;
        }
        return is_file(folders_[i], st, id);
    }
    void tell(recovery_step::what done, size_t i, const std::string& name, int error)
    {
        const std::string& shown = folders_[i].shown;
        steps.push_back({done, shown + name, shown + record_.entries[i].target, error});
    }
    void remove(size_t i, const std::string& name)
    {
        int error = sys.unlinkat(folders_[i].fd, name.c_str()) == 0 ? 0 : errno;
        tell(recovery_step::what::removed, i, name, error);
    }
    void remove_temporary(size_t i)
    {
        const record_entry& e = record_.entries[i];
        if (still_made(i, e.temporary, e.temporary_is)) remove(i, e.temporary);
    }
    void remove_backup(size_t i)
    {
        const record_entry& e = record_.entries[i];
        if (still_made(i, e.backup, e.backup_is)) remove(i, e.backup);
    }
    void keep(size_t i)
    {
        const record_entry& e = record_.entries[i];
        if (still_made(i, e.backup, e.backup_is)) tell(recovery_step::what::kept, i, e.backup, 0);
    }
    // A backup that is one more name of, or a copy of, a target that is
    // still as the run found it goes; any other is the earlier content.
    void settle_backup(size_t i)
    {
        const record_entry& e = record_.entries[i];
        if (e.kept || !target_is(i, e.target_was)) return keep(i);
        remove_backup(i);
    }
    // The rest of the temporaries take their places, over targets that are
    // still as the run found them; true where every one did.
    bool roll_forward()
    {
        bool whole = true;
        for (size_t i = 0; i < record_.entries.size(); ++i) {
            const record_entry& e = record_.entries[i];
            if (!still_made(i, e.temporary, e.temporary_is)) continue;
            if (!target_is(i, e.target_was)) {
                tell(recovery_step::what::left, i, e.temporary, 0);
                whole = false;
                continue;
            }
            int error = sys.renameat(folders_[i].fd, e.temporary.c_str(), e.target.c_str()) == 0 ? 0 : errno;
            tell(recovery_step::what::put_in_place, i, e.temporary, error);
            whole = whole && error == 0;
        }
        return whole;
    }
    // Only over the run's own new file: a missing target stays missing,
    // and one that was new goes, as the run would have removed it.
    void put_back(size_t i)
    {
        const record_entry& e = record_.entries[i];
        if (!e.temporary_is.known() || !target_is(i, e.temporary_is)) {
            if (!e.backup.empty()) settle_backup(i);
            return;
        }
        if (e.backup.empty()) return remove(i, e.target);
        if (!still_made(i, e.backup, e.backup_is)) return;
        int error = sys.renameat(folders_[i].fd, e.backup.c_str(), e.target.c_str()) == 0 ? 0 : errno;
        tell(recovery_step::what::put_back, i, e.backup, error);
    }

private:
    const run_record& record_;
    const std::vector<entry_folder>& folders_;
};

}  // namespace

std::string encode(const run_record& record)
{
    std::string out(HEADER);
    out += "run " + record.run + "\nphase ";
    out += PHASES[static_cast<size_t>(record.phase)];
    out += "\nowner ";
    put_number(out, record.owner);
    out += '\n';
    put_identity(out, "here", record.here);
    for (const record_entry& e : record.entries) {
        put_name(out, "folder", e.folder_is, e.folder);
        put_name(out, "target", e.target_was, e.target);
        out += "owner ";
        put_number(out, e.target_owner);
        out += '\n';
        put_name(out, "temporary", e.temporary_is, e.temporary);
        put_name(out, e.kept ? "kept" : "backup", e.backup_is, e.backup);
    }
    out += END;
    std::string check = name_hash(out);
    out += CHECK;
    out += check;
    out += '\n';
    return out;
}

bool decode(std::string_view text, run_record& record)
{
    bool any = false;
    reader in(text);
    for (;;) {
        std::string_view state = in.rest();
        run_record next;
        if (!decode_state(in, next)) break;
        size_t length = state.size() - in.rest().size();
        std::string check;
        if (!in.word(CHECK) || !in.line(check) || check != name_hash(state.substr(0, length))) break;
        record = std::move(next);
        any = true;
    }
    return any;
}

bool is_unfinished_record(std::string_view text)
{
    return text.substr(0, HEADER.size()) == HEADER.substr(0, text.size());
}

std::vector<recovery_step> recover(const run_record& record, const std::vector<entry_folder>& folders)
{
    recovery act(record, folders);
    size_t count = record.entries.size();
    switch (record.phase) {
    case run_phase::writing:
    case run_phase::failed:
        for (size_t i = 0; i < count; ++i) {
            act.remove_temporary(i);
            if (!record.entries[i].backup.empty()) act.settle_backup(i);
        }
        break;
    case run_phase::replacing:
        if (act.roll_forward()) {
            for (size_t i = 0; i < count; ++i) {
                if (!record.entries[i].backup.empty() && !record.entries[i].kept) act.remove_backup(i);
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                if (!record.entries[i].backup.empty()) act.keep(i);
            }
        }
        break;
    case run_phase::restoring:
        for (size_t i = 0; i < count; ++i) {
            act.put_back(i);
            act.remove_temporary(i);
        }
        break;
    }
    return std::move(act.steps);
}

}  // namespace daqsplit
