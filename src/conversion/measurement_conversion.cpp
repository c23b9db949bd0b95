#include "conversion/measurement_conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "conversion/file_names.h"
#include "conversion/lines_alike.h"
#include "conversion/marker_search.h"
#include "conversion/missing_blanks.h"
#include "conversion/number_count.h"
#include "conversion/parallel_reading.h"
#include "conversion/section_copy.h"
#include "replacement/record_store.h"
#include "replacement/staged_file.h"
#include "replacement/turn_lock.h"
#include "system/platform.h"
#include "system/read_lease.h"
#include "system/sys_io.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// More workers convert no faster: the writing of the section files, one
// file at a time, sets the pace; each worker more costs the memory of a
// chunk and of the lines made ahead for it.
constexpr unsigned MAX_WORKERS = 8;

class open_file {
public:
    explicit open_file(int fd) : fd_(fd) {}
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;
    ~open_file()
    {
        if (fd_ >= 0) sys.close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A section file being written: the staged file and the text stream on it.
class section_output {
public:
    explicit section_output(std::string target) : file_(std::move(target)) {}

    // 0, an errno, or staged_file::NAME_TAKEN.
    int open()
    {
        if (int error = file_.open()) return error;
        stream_ = std::make_unique<text_output>(file_.fd());
        if (file_.replaces()) stream_->write_out_early();
        return 0;
    }

    text_output& stream() { return *stream_; }

    // Writes out everything and closes the file; 0 or an errno. After a
    // failed write the temporary is left to discard().
    int finish() { return stream_->flush() ? file_.finish() : stream_->error(); }

    staged_file& file() { return file_; }

private:
    staged_file file_;
    std::unique_ptr<text_output> stream_;
};

using section_outputs = std::array<section_output, SECTION_COUNT>;

template <size_t... I>
section_outputs outputs_for(const file_names& names, std::index_sequence<I...>)
{
    return {section_output(names.sections[I])...};
}

// Whether the measurement file is large enough for the workers.
bool worth_threads(const file_state& measurement, const conversion_settings& settings)
{
    return settings.threads.workers != 0 && measurement.regular && measurement.size >= settings.parallel_from;
}

// Calls `use` with the measurement file `name` read anew from its start, to
// tell where its section went wrong; where it cannot be opened again, the
// message goes without.
void read_again(const std::string& name, const std::function<void(text_input&)>& use)
{
    open_file again(sys.open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0));
    if (again.fd() < 0) return;
    text_input in(again.fd());
    use(in);
}

problem_kind kind_of(input_kind input)
{
    switch (input) {
    case input_kind::utf16: return problem_kind::utf16;
    case input_kind::empty: return problem_kind::empty;
    case input_kind::no_text: return problem_kind::no_text;
    case input_kind::zero_bytes: return problem_kind::zero_bytes;
    case input_kind::text: break;
    }
    return problem_kind::malformed;
}

// Adds `p` to the problems; false, for a step that failed.
bool refuse(std::vector<problem>& problems, problem p)
{
    problems.push_back(std::move(p));
    return false;
}

// Worker threads to read the measurement file, where they pay and can be
// had; none, and one thread reads.
std::unique_ptr<parallel_reader> workers_for(int measurement, const file_state& before,
                                             const conversion_settings& settings)
{
    if (!worth_threads(before, settings)) return nullptr;
    parallel_settings threads = settings.threads;
    if (threads.chunk_size == 0) threads.chunk_size = chunk_size_for(before.size, threads.workers);
    try {
        auto parallel = std::make_unique<parallel_reader>(measurement, threads);
        if (parallel->start()) return parallel;
    } catch (const std::system_error&) {
        // No objects for the threads to wait on.
    }
    return nullptr;
}

// What the file's states and the lease say of a change while it was read,
// as a problem; none where it was read whole.
std::optional<problem_kind> change_seen_in(const read_lease& lease, const file_state& before,
                                           const file_state& after, const read_span& read_time)
{
    change_seen seen = change_while_read(before, after, read_time);
    // A writer that left every time as it was may still have written
    // within the step of the file system's times: refused all the same.
    if (lease.broken()) return seen == change_seen::changed ? problem_kind::changed : problem_kind::opened_while_read;
    switch (seen) {
    case change_seen::changed: return problem_kind::changed;
    case change_seen::just_before: return problem_kind::changed_just_before;
    case change_seen::none: break;
    }
    return std::nullopt;
}

// Why the sections could not be copied: a failed read, what the input
// holds, or where it stopped, with the count of numbers by line where one
// is short.
problem copy_problem(const text_input& in, copy_result copied, const std::string& measurement_name)
{
    if (in.error() != 0) return problem(problem_kind::cannot_read, measurement_name, in.error());
    if (copied.input != input_kind::text) return problem(kind_of(copied.input), measurement_name);
    problem p(problem_kind::malformed, measurement_name);
    p.section = copied.section;
    p.stop = std::move(copied.stop);
    if (may_stand_on_later_lines(p.stop)) {
        read_again(measurement_name, [&](text_input& in) { find_lines_alike(in, p.stop); });
    }
    if (ends_a_number_short(p.stop)) {
        read_again(measurement_name, [&](text_input& in) { count_numbers_by_line(in, p.stop); });
    }
    if (p.stop.expected == expectation::marker && p.stop.at_end && !p.stop.ctrl_z) {
        read_again(measurement_name, [&](text_input& in) { note_later_near_markers(in, p.section, p.stop); });
    }
    if (misses_a_blank(p.stop)) {
        find_every_missing_blank([&](const auto& use) { read_again(measurement_name, use); }, p.section, p.stop);
    }
    return p;
}

// The first write that failed while the sections were copied: they are
// written one after another, so the first failed in their order failed
// first (a full disk fails the others' last writes too). False after
// saying so.
bool written(section_outputs& outputs, std::vector<problem>& problems)
{
    for (section_output& output : outputs) {
        if (int error = output.stream().error()) {
            return refuse(problems, problem(problem_kind::cannot_write, output.file().target(), error));
        }
    }
    return true;
}

// Copies the sections into the opened outputs, with workers where they
// pay; false after saying why. A file written while it is read (a DAQ
// still at work, a copy over it) gives a splice of two runs: its state
// before and after tells; where the process may take one, a lease tells of
// every writer that comes while the file is read, whatever its times say.
bool copy_measurement(int measurement, const std::string& measurement_name, section_outputs& outputs,
                      const conversion_settings& settings, std::vector<problem>& problems)
{
    read_lease lease(measurement);
    if (lease.taken() == read_lease::outcome::writers) {
        return refuse(problems, problem(problem_kind::open_for_writing, measurement_name));
    }
    read_span read_time;
    read_time.began = file_time_now();
    file_state before;
    if (int error = read_file_state(measurement, before)) {
        return refuse(problems, problem(problem_kind::cannot_read, measurement_name, error));
    }
    std::unique_ptr<parallel_reader> parallel = workers_for(measurement, before, settings);
    std::optional<text_input> read;
    if (parallel) {
        read.emplace(*parallel);
    } else {
        read.emplace(measurement);
    }
    std::array<text_output*, SECTION_COUNT> streams;
    for (size_t i = 0; i < SECTION_COUNT; ++i) streams[i] = &outputs[i].stream();
    copy_result copied = copy_sections(*read, streams, parallel.get());
    file_state after;
    if (int error = read_file_state(measurement, after)) {
        return refuse(problems, problem(problem_kind::cannot_read, measurement_name, error));
    }
    read_time.ended = file_time_now();
    read_time.leased = lease.taken() == read_lease::outcome::held;
    if (auto changed = change_seen_in(lease, before, after, read_time)) {
        return refuse(problems, problem(*changed, measurement_name));
    }
    if (!copied.copied()) return refuse(problems, copy_problem(*read, std::move(copied), measurement_name));
    return written(outputs, problems);
}

// Keeps the record of what this run makes, at `phase`. A record that
// cannot be written leaves only what a killed run would leave unnamed: the
// conversion goes on.
void note_phase(record_store& records, const std::string& run, section_outputs& outputs, run_phase phase)
{
    run_record record;
    record.run = run;
    record.phase = phase;
    record.owner = process_user();
    for (section_output& output : outputs) record.entries.push_back(output.file().entry());
    records.keep(record);
}

// Puts the finished outputs in their targets' places together; false after
// saying why, and what was left where.
bool put_in_place(section_outputs& outputs, const phase_note& note, std::vector<problem>& problems)
{
    std::array<staged_file*, SECTION_COUNT> files;
    for (size_t i = 0; i < SECTION_COUNT; ++i) files[i] = &outputs[i].file();
    replace_report replaced;
    bool ok = replace_together(files.data(), files.size(), replaced, note);
    if (!ok) problems.push_back(problem(problem_kind::cannot_write, replaced.failed->target(), replaced.error));
    for (const staged_file* file : replaced.not_restored) {
        if (!file->backup_made()) {
            problems.push_back(problem(problem_kind::new_left, file->target()));
        } else {
            problem p(problem_kind::not_restored, file->target());
            p.other = file->backup();
            problems.push_back(std::move(p));
        }
    }
    for (const staged_file* file : replaced.backup_left) {
        problem p(problem_kind::backup_left, file->backup());
        p.other = file->target();
        problems.push_back(std::move(p));
    }
    return ok;
}

// Why a section file could not be inspected or opened.
problem target_problem(const staged_file& file, int error)
{
    switch (file.refused()) {
    case staged_file::refusal::planted_link: return problem(problem_kind::planted_link, file.refused_name());
    case staged_file::refusal::not_regular: return problem(problem_kind::not_regular, file.target());
    case staged_file::refusal::not_replaceable: return problem(problem_kind::not_replaceable, file.target(), error);
    case staged_file::refusal::lock_file: {
        problem p(problem_kind::lock_file, file.target());
        p.other = file.refused_name();
        return p;
    }
    case staged_file::refusal::folder:
        // A folder that may not be written, though the section file may:
        // the new files are made beside the old.
        if (error == EACCES || error == EPERM) {
            return problem(problem_kind::folder_not_writable, file.refused_name(), error);
        }
        break;
    case staged_file::refusal::none: break;
    }
    return problem(problem_kind::cannot_write, file.target(), error);
}

// Checks every section file before anything is made: each may be
// replaced, none is the measurement file and no two are one file (by a
// link or a hard link), which would lose data; false after saying why.
bool inspect_targets(int measurement, const std::string& measurement_name, section_outputs& outputs,
                     std::vector<problem>& problems)
{
    file_state read;
    if (int error = read_file_state(measurement, read)) {
        problems.push_back(problem(problem_kind::cannot_read, measurement_name, error));
        return false;
    }
    // Read, it would wait for a terminal or a serial port, or read without
    // end.
    if (read.is_device) {
        problems.push_back(problem(problem_kind::measurement_device, measurement_name));
        return false;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        staged_file& file = outputs[i].file();
        int error = file.inspect();
        // Named for what it is, also where opening it failed for that.
        if (file.identified() && file.target_state().same_file(read)) {
            problem p(problem_kind::is_the_measurement, file.target());
            p.other = measurement_name;
            problems.push_back(std::move(p));
            return false;
        }
        if (error != 0) {
            problems.push_back(target_problem(file, error));
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            const staged_file& earlier = outputs[j].file();
            // Also where no file is there yet: two links to one name.
            bool same = earlier.same_place(file) ||
                        (file.identified() && earlier.identified() &&
                         earlier.target_state().same_file(file.target_state()));
            if (same) {
                problem p(problem_kind::same_file, file.target());
                p.other = earlier.target();
                problems.push_back(std::move(p));
                return false;
            }
        }
    }
    return true;
}

problem_kind kind_of(recovery_step::what done)
{
    switch (done) {
    case recovery_step::what::removed: return problem_kind::leftover_removed;
    case recovery_step::what::put_in_place: return problem_kind::leftover_put_in_place;
    case recovery_step::what::put_back: return problem_kind::leftover_put_back;
    case recovery_step::what::left: return problem_kind::leftover_left;
    case recovery_step::what::kept: return problem_kind::leftover_kept;
    case recovery_step::what::unreadable: return problem_kind::record_unreadable;
    case recovery_step::what::others: break;
    }
    return problem_kind::record_others;
}

// Brings what earlier runs of the same section files left when they were
// killed to whole sets, as their records say, and tells what was done.
void recover_earlier_runs(const file_names& names, record_store& records, turn_lock& turn,
                          std::vector<problem>& notices)
{
    std::vector<std::string> places;
    for (const std::string& section : names.sections) places.push_back(final_target(section).place);
    for (recovery_step& step : records.recover_killed_runs(places, turn)) {
        problem p(kind_of(step.done), std::move(step.name), step.error);
        p.other = std::move(step.target);
        notices.push_back(std::move(p));
    }
}

// Opens the measurement file `name`; where the system can, so that no
// program may write it while it is read. A virus scanner or an indexer
// that opens each new file holds it for a moment: it is asked for again
// for about a second before the program that holds it is named.
int open_measurement(const std::string& name)
{
    constexpr int HELD_WAIT_MS = 1000;
    constexpr int HELD_POLL_MS = 20;
    for (int waited_ms = 0;; waited_ms += HELD_POLL_MS) {
        int fd = sys.open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | OPEN_DENY_WRITERS, 0);
        if (fd >= 0 || OPEN_DENY_WRITERS == 0 || errno != EBUSY || waited_ms >= HELD_WAIT_MS) return fd;
        pause_ms(HELD_POLL_MS);
    }
}

// Whether the turn's lock file could not be made because the folder refuses
// new files: the section files' temporaries cannot be made either, and
// that is what the conversion tells.
bool folder_refuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Writes the section files and puts them in place; false after saying why.
bool write_sections(int measurement, const std::string& measurement_name, section_outputs& outputs, turn_lock& turn,
                    record_store& records, const conversion_settings& settings, std::vector<problem>& problems)
{
    if (!inspect_targets(measurement, measurement_name, outputs, problems)) return false;
    std::string run = std::to_string(process_id()) + "-" + std::to_string(file_time_now());
    auto note = [&](run_phase phase) { note_phase(records, run, outputs, phase); };
    // Named in the record before they exist, so that a run killed at any
    // moment leaves nothing that no record names; where there is no turn,
    // no record is written.
    for (section_output& output : outputs) output.file().plan_temporary();
    if (turn.held()) note(run_phase::writing);
    for (section_output& output : outputs) {
        int error;
        while ((error = output.open()) == staged_file::NAME_TAKEN) {
            if (turn.held()) note(run_phase::writing);
        }
        if (error != 0) {
            problems.push_back(target_problem(output.file(), error));
            return false;
        }
    }
    if (!turn.held()) {
        problems.push_back(problem(problem_kind::no_turn, turn.no_turn_name(), turn.no_turn()));
        return false;
    }
    // Now with which file each temporary is.
    note(run_phase::writing);
    if (!copy_measurement(measurement, measurement_name, outputs, settings, problems)) return false;
    for (section_output& output : outputs) {
        if (int error = output.finish()) {
            problems.push_back(problem(problem_kind::cannot_write, output.file().target(), error));
            return false;
        }
    }
    return put_in_place(outputs, note, problems);
}

}  // namespace

conversion_settings default_conversion_settings()
{
    conversion_settings settings;
    unsigned cpus = std::min(usable_cpus(), MAX_WORKERS);
    settings.threads.workers = cpus > 1 ? cpus : 0;
    settings.threads.chunk_size = 0;  // sized to each file
    settings.parallel_from = PARALLEL_FROM;
    return settings;
}

conversion_result convert_measurement_file(std::string_view base, const conversion_settings& settings)
{
    conversion_result result;
    std::vector<file_names> candidates = candidate_names(base);
    int fd = -1;
    int error = 0;
    auto names = candidates.begin();
    for (; names != candidates.end(); ++names) {
        // Never opened: a serial port or the console would be read.
        const std::string& name = names->measurement;
        if (names_a_device(std::string_view(name).substr(directory_length(name)))) {
            result.problems.push_back(problem(problem_kind::measurement_device, name));
            return result;
        }
        fd = open_measurement(name);
        error = fd < 0 ? errno : 0;
        if (error != ENOENT) break;
    }
    open_file measurement(fd);
    if (fd < 0) {
        // One that is there but cannot be opened is named itself.
        if (OPEN_DENY_WRITERS != 0 && error == EBUSY) {
            // A program that writes it lets it be read; one that shares
            // nothing, as some readers open a file, refuses even that.
            open_file shared(sys.open(names->measurement.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0));
            bool readable = shared.fd() >= 0 || errno != EBUSY;
            result.problems.push_back(
                problem(readable ? problem_kind::open_for_writing : problem_kind::held_unshared, names->measurement));
            return result;
        }
        bool none = names == candidates.end();
        problem missing(problem_kind::cannot_read, none ? missing_measurement_name(base) : names->measurement, error);
        if (none) {
            nearby_file nearby = nearby_measurement(base);
            missing.other = std::move(nearby.name);
            missing.nearby = nearby.differs;
        }
        result.problems.push_back(std::move(missing));
        return result;
    }
    turn_lock turn;
    const std::string& measurement_name = names->measurement;
    auto waiting = [&] {
        if (settings.waiting_for_turn) settings.waiting_for_turn(measurement_name);
    };
    if (!turn.take(std::vector<std::string>(names->sections.begin(), names->sections.end()), waiting)) {
        result.problems.push_back(problem(problem_kind::not_a_lock_file, turn.refused()));
        return result;
    }
    record_store records;
    if (turn.held()) recover_earlier_runs(*names, records, turn, result.notices);
    section_outputs outputs = outputs_for(*names, std::make_index_sequence<SECTION_COUNT>());
    try {
        if (!turn.held() && !folder_refuses(turn.no_turn())) {
            result.problems.push_back(problem(problem_kind::no_turn, turn.no_turn_name(), turn.no_turn()));
        } else {
            result.succeeded =
                write_sections(measurement.fd(), names->measurement, outputs, turn, records, settings, result.problems);
        }
    } catch (const std::bad_alloc&) {
        // As a failed write: the section files stay as they were.
        result.succeeded = false;
        result.problems.push_back(problem(problem_kind::out_of_memory, names->measurement));
    }
    for (section_output& output : outputs) {
        std::string left;
        if (int error = output.file().discard(left)) {
            result.problems.push_back(problem(problem_kind::not_removed, left, error));
        }
    }
    // The records before the turn: the next run makes its own where they were.
    for (std::vector<left_file> ended : {records.end(), turn.end()}) {
        for (left_file& left : ended) {
            result.problems.push_back(problem(problem_kind::not_removed, std::move(left.name), left.error));
        }
    }
    // What a conversion that succeeded could not tidy up is told, and it
    // stays a success: the section files are the new ones.
    if (result.succeeded) {
        for (problem& p : result.problems) result.notices.push_back(std::move(p));
        result.problems.clear();
    }
    return result;
}

}  // namespace daqsplit
