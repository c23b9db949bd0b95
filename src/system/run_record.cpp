#include "system/run_record.h"

#include <cerrno>
#include <charconv>
#include <sys/stat.h>

#include "system/sys_io.h"

namespace daqsplit {
namespace {

constexpr std::string_view HEADER = "daqsplit run record 1\n";
constexpr std::string_view PHASES[] = {"writing", "replacing", "restoring", "failed"};

void put_number(std::string& out, std::uint64_t n) { out += std::to_string(n); }

// A name by its length first: names may hold any byte, a line end too.
void put_name(std::string& out, const char* key, file_identity id, const std::string& name)
{
    out += key;
    out += ' ';
    put_number(out, id.device);
    out += ' ';
    put_number(out, id.inode);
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
    bool done() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Whether `path` is still the regular file `id` of `owner`, made by the run.
bool still_made(const std::string& path, file_identity id, unsigned owner)
{
    struct stat st;
    if (!id.known() || sys.lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return file_identity::of(st) == id && static_cast<unsigned>(st.st_uid) == owner;
}

// Which file `path` is now; unknown where there is none.
file_identity identity_of(const std::string& path)
{
    struct stat st;
    return sys.lstat(path.c_str(), &st) == 0 ? file_identity::of(st) : file_identity();
}

class recovery {
public:
    explicit recovery(const run_record& record) : record_(record) {}

    std::vector<recovery_step> steps;

    void remove(const std::string& name, const std::string& target)
    {
        int error = sys.unlink(name.c_str()) == 0 ? 0 : errno;
        steps.push_back({recovery_step::what::removed, name, target, error});
    }
    void remove_temporary(const record_entry& e)
    {
        if (still_made(e.temporary, e.temporary_is, record_.owner)) remove(e.temporary, e.target);
    }
    void remove_backup(const record_entry& e)
    {
        if (still_made(e.backup, e.backup_is, record_.owner)) remove(e.backup, e.target);
    }
    void keep(const record_entry& e)
    {
        if (still_made(e.backup, e.backup_is, record_.owner)) {
            steps.push_back({recovery_step::what::kept, e.backup, e.target, 0});
        }
    }
    // A backup that is one more name of, or a copy of, a target that is
    // still as the run found it goes; any other is the earlier content.
    void settle_backup(const record_entry& e)
    {
        if (e.kept || !(identity_of(e.target) == e.target_was)) return keep(e);
        remove_backup(e);
    }
    // The rest of the temporaries take their places, over targets that are
    // still as the run found them; true where every one did.
    bool roll_forward()
    {
        bool whole = true;
        for (const record_entry& e : record_.entries) {
            if (!still_made(e.temporary, e.temporary_is, record_.owner)) continue;
            file_identity now = identity_of(e.target);
            if (!(now == e.target_was)) {
                steps.push_back({recovery_step::what::left, e.temporary, e.target, 0});
                whole = false;
                continue;
            }
            int error = sys.rename(e.temporary.c_str(), e.target.c_str()) == 0 ? 0 : errno;
            steps.push_back({recovery_step::what::put_in_place, e.temporary, e.target, error});
            whole = whole && error == 0;
        }
        return whole;
    }
    void put_back(const record_entry& e)
    {
        if (!still_made(e.backup, e.backup_is, record_.owner)) return;
        // Only over the run's own new file: a missing target stays missing.
        if (!(identity_of(e.target) == e.temporary_is)) return settle_backup(e);
        int error = sys.rename(e.backup.c_str(), e.target.c_str()) == 0 ? 0 : errno;
        steps.push_back({recovery_step::what::put_back, e.backup, e.target, error});
    }

private:
    const run_record& record_;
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
    for (const record_entry& e : record.entries) {
        put_name(out, "target", e.target_was, e.target);
        put_name(out, "temporary", e.temporary_is, e.temporary);
        put_name(out, e.kept ? "kept" : "backup", e.backup_is, e.backup);
    }
    out += "end\n";
    return out;
}

bool decode(std::string_view text, run_record& record)
{
    reader in(text);
    record = run_record();
    if (!in.word(HEADER) || !in.word("run ") || !in.line(record.run) || !in.word("phase ")) return false;
    bool known = false;
    for (size_t i = 0; i < std::size(PHASES) && !known; ++i) {
        if (in.word(PHASES[i])) {
            record.phase = static_cast<run_phase>(i);
            known = true;
        }
    }
    std::uint64_t owner = 0;
    if (!known || !in.word("\nowner ") || !in.number(owner) || !in.word("\n")) return false;
    record.owner = static_cast<unsigned>(owner);
    while (!in.word("end\n")) {
        record_entry e;
        if (!in.name("target", e.target_was, e.target) || !in.name("temporary", e.temporary_is, e.temporary)) {
            return false;
        }
        e.kept = in.word("kept");
        if (!in.name(e.kept ? "" : "backup", e.backup_is, e.backup)) return false;
        record.entries.push_back(std::move(e));
    }
    return in.done();
}

std::vector<recovery_step> recover(const run_record& record)
{
    recovery act(record);
    switch (record.phase) {
    case run_phase::writing:
    case run_phase::failed:
        for (const record_entry& e : record.entries) {
            act.remove_temporary(e);
            if (!e.backup.empty()) act.settle_backup(e);
        }
        break;
    case run_phase::replacing:
        if (act.roll_forward()) {
            for (const record_entry& e : record.entries) {
                if (!e.backup.empty() && !e.kept) act.remove_backup(e);
            }
        } else {
            for (const record_entry& e : record.entries) {
                if (!e.backup.empty()) act.keep(e);
            }
        }
        break;
    case run_phase::restoring:
        for (const record_entry& e : record.entries) {
            if (!e.backup.empty()) act.put_back(e);
            act.remove_temporary(e);
        }
        break;
    }
    return std::move(act.steps);
}

}  // namespace daqsplit
