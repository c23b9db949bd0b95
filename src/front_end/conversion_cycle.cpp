/*
 * Runs one conversion: opens the measurement file, splits its text into three staged section
 * files, and puts these in place together. Data goes from one text input through copy_section()
 * into each staged file's stream in turn. No target is replaced until all three files have been
 * copied and finished. Each step reports its own failure and returns false, so the caller only
 * decides whether to print the success message.
 */
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

#include "conversion/file_names.h"
#include "conversion/section_copy.h"
#include "front_end/console.h"
#include "front_end/front_end.h"
#include "text_stream/platform.h"
#include "text_stream/staged_file.h"
#include "text_stream/sys_io.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

struct section {
    const char* marker;
    std::int16_t length;
};

// The sections stand in the measurement file in this order.
constexpr std::array<section, 3> SECTIONS = {{{"ANODE", 5}, {"CathodeN", 8}, {"CathodeP", 8}}};

using section_files = std::array<staged_file, SECTIONS.size()>;

// Owns a descriptor and closes it once, hence no copying. A negative one, from a failed open, is
// held but not closed.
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

// With a line known the message begins "name:12: "; at the end of input there is no line to point
// at, so it begins "name: at end of input: ".
void report_stop(console& io, const std::string& file, const section_outcome& outcome, const char* marker)
{
    std::string message = file;
    message += outcome.at_end ? ": at end of input: " : ":" + std::to_string(outcome.line) + ": ";
    message += describe_expectation(outcome.expected, marker);
    report(io, message);
}

void report_section_error(console& io, const std::string& file, int error)
{
#ifdef _WIN32
    // Windows refuses to write or replace a file that another program,
    // such as a spreadsheet, holds open.
    if (error == EACCES) {
        report(io, file + ": " + std::strerror(error) + " (is it open in another program?)");
        return;
    }
#endif
    report_system_error(io, file, error);
}

// Copies the three sections; false after reporting where the text failed.
bool copy_sections(text_input& in, section_files& outputs, const std::string& name, console& io)
{
    // All sections are read from the same input, each search starting at the ':' where the copy
    // before it stopped, so the order of SECTIONS matters.
    for (size_t i = 0; i < SECTIONS.size(); ++i) {
        section_outcome outcome = copy_section(in, outputs[i].stream(), SECTIONS[i].marker, SECTIONS[i].length);
        // Checked before the outcome, so that a failed read is reported as a system error and not
        // as a fault in the text.
        if (in.error() != 0) {
            report_system_error(io, name, in.error());
            return false;
        }
        if (outcome.expected != expectation::nothing) {
            report_stop(io, name, outcome, SECTIONS[i].marker);
            return false;
        }
    }
    return true;
}

// Writes the section files and puts them in place; false after reporting.
bool write_sections(int measurement, const std::string& measurement_name, section_files& outputs, console& io)
{
    // All outputs are opened before any text is read, so one that cannot be opened ends the
    // conversion before the copying starts.
    for (staged_file& output : outputs) {
        if (int error = output.open()) {
            report_section_error(io, output.target(), error);
            return false;
        }
    }
    text_input in(measurement);
    if (!copy_sections(in, outputs, measurement_name, io)) return false;
    for (staged_file& output : outputs) {
        if (int error = output.finish()) {
            report_section_error(io, output.target(), error);
            return false;
        }
    }
    staged_file* const files[] = {&outputs[0], &outputs[1], &outputs[2]};
    replace_report replaced;
    bool ok = replace_together(files, outputs.size(), replaced);
    if (!ok) report_section_error(io, replaced.failed->target(), replaced.error);
    // Both lists are gone through whether or not the replacement succeeded. An empty backup name
    // means that the target had no earlier content.
    for (const staged_file* file : replaced.not_restored) {
        report(io, file->backup().empty()
                       ? file->target() + ": was new, and could not be removed again"
                       : file->target() + ": could not be restored; its earlier content is in " + file->backup());
    }
    // A backup left behind is reported but does not change the result returned.
    for (const staged_file* file : replaced.backup_left) {
        report(io, file->backup() + ": could not be removed; it holds the earlier " + file->target());
    }
    return ok;
}

// Everything of one conversion but its success message; every file is
// closed, and every temporary removed, on return.
bool convert_files(std::string_view base, console& io)
{
    std::string measurement_name;
    std::string anode_name;
    std::string cathode_n_name;
    std::string cathode_p_name;
    make_file_names(base, measurement_name, anode_name, cathode_n_name, cathode_p_name);

    open_file measurement(sys.open(measurement_name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0));
    if (measurement.fd() < 0) {
        report_system_error(io, measurement_name, errno);
        return false;
    }
    // The order must match SECTIONS, since copy_sections() pairs marker and output by index.
    section_files outputs = {staged_file(anode_name), staged_file(cathode_n_name), staged_file(cathode_p_name)};
    bool ok = write_sections(measurement.fd(), measurement_name, outputs, io);
    // Runs after success and failure alike, because write_sections() may return early with files
    // still staged.
    for (staged_file& output : outputs) {
        std::string left;
        if (int error = output.discard(left)) {
            report(io, left + ": could not be removed: " + std::strerror(error));
        }
    }
    return ok;
}

}  // namespace

void convert_measurement(std::string_view base, console& io)
{
    if (convert_files(base, io)) io.out.write("\nConversion successful!\n\n");
}

}  // namespace daqsplit
