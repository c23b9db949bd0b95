#include "front_end/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "conversion/sections.h"
#include "front_end/console.h"
#include "replacement/staged_names.h"
#include "system/platform.h"
#include "text_stream/char_class.h"

namespace daqsplit {
namespace {

// One byte as a message shows it: printable ASCII as itself, a quote and a
// backslash escaped, and any other byte as \xHH.
void put_byte(std::string& out, unsigned char c)
{
    static const char HEX[] = "0123456789abcdef";
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
        out += static_cast<char>(c);
    } else {
        out += "\\x";
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
}

// The length of the UTF-8 character at the start of `text`, or 0 where no
// valid one stands there (an ASCII byte counts as none: it is no character
// beyond ASCII).
size_t utf8_length(std::string_view text)
{
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned first = byte(0);
    size_t n = first >= 0xf0 && first <= 0xf4 ? 4 : first >= 0xe0 ? 3 : first >= 0xc2 && first < 0xe0 ? 2 : 0;
    if (first >= 0xf5) n = 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    unsigned second = byte(1);
    if ((first == 0xe0 && second < 0xa0) || (first == 0xed && second >= 0xa0) || (first == 0xf0 && second < 0x90) ||
        (first == 0xf4 && second >= 0x90)) {
        return 0;
    }
    return n;
}

// `text` in double quotes, cut to NUMBER_SHOWN characters: characters of
// valid UTF-8 as they were written (a minus sign pasted from a document
// shows as one), every other byte as put_byte() shows it.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    size_t shown = 0;
    size_t i = 0;
    for (; i < text.size() && shown < NUMBER_SHOWN; ++shown) {
        size_t n = utf8_length(text.substr(i));
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            put_byte(out, static_cast<unsigned char>(text[i++]));
        }
    }
    if (i < text.size() || text.size() > NUMBER_SHOWN) out += "...";
    return out + "\"";
}

// What stood before a marker or after it in place of a blank.
std::string separator_name(unsigned char c)
{
    if (c == '\n') return "a line end";
    if (c == '\t') return "a tab";
    if (c == SECTION_END) return "a ':'";
    return !is_beyond_ascii(c) ? "a control character" : "a byte above 127";
}

// "M on line L follows ... with no blank: ..." for a glued marker.
std::string glued_note(const glued_marker& glued)
{
    std::string note = std::string(glued.marker) + " on line " + std::to_string(glued.line) + " follows ";
    if (glued.before == '\n') {
        // The line end belongs to the line before, and the blank goes there.
        std::string previous = std::to_string(glued.line - 1);
        return note + "the line end of line " + previous + " with no blank: add a blank at the end of line " +
               previous;
    }
    return note + separator_name(glued.before) + " with no blank: put a blank before " + glued.marker;
}

// What a token that looks like the marker needs, e.g. "line 3 holds
// "Anode": markers are case-sensitive: write ANODE".
std::string near_note(const near_marker& near, const char* marker)
{
    const std::string m = marker;
    if (near.what == near_marker::kind::too_early) {
        std::string order;
        for (const section& s : SECTIONS) order += (order.empty() ? "" : ", ") + std::string(s.marker);
        return "the sections must stand in the order " + order + ": " + m + " on line " + std::to_string(near.line) +
               " stands before " + near.before;
    }
    std::string note = "line " + std::to_string(near.line) + " holds " + quoted(near.text) + ": ";
    switch (near.what) {
    case near_marker::kind::letter_case: return note + "markers are case-sensitive: write " + m;
    case near_marker::kind::blank_inside: return note + "write " + m + " without a blank";
    case near_marker::kind::glued_front: return note + "put a blank before " + m;
    case near_marker::kind::misspelt: return note + "write " + m;
    case near_marker::kind::too_early: break;
    }
    return note;
}

// "(A; B)" for the notes that apply, or nothing.
std::string in_parentheses(const std::vector<std::string>& notes)
{
    if (notes.empty()) return "";
    std::string words = " (";
    for (size_t i = 0; i < notes.size(); ++i) words += (i > 0 ? "; " : "") + notes[i];
    return words + ")";
}

// `number` without the points that group its digits.
std::string without_points(std::string_view number)
{
    std::string digits;
    for (char c : number) {
        if (c != '.') digits += c;
    }
    return digits;
}

// The fix for what stood where a number was due, by what it was meant
// for; where the text could mean two things, both. "" where none.
std::string found_fix(const section_outcome& stop)
{
    const std::string& first = stop.pair.first;
    std::string after = stop.found.substr(std::min<size_t>(1, stop.found.size()));
    switch (stop.found_is) {
    case found_kind::comma_parting: return "separate the two numbers with a blank or tab, not a comma";
    case found_kind::semicolon_parting: return "separate the two numbers with a blank or tab, not a semicolon";
    case found_kind::comma_grouping: return "write numbers without digit grouping";
    case found_kind::decimal_comma:
        // Nothing else on the line, as comma-separated values write it: the
        // comma may part two numbers as well.
        if (stop.alike.counted && !stop.alike.more_on_line) {
            return "if the comma is the decimal mark, write a point in its place; if it parts two numbers, as a file of "
                   "comma-separated values writes them, write a blank or tab in its place";
        }
        return "use a point as the decimal mark";
    case found_kind::comma_either:
        if (first.empty()) {
            return "if the comma is the decimal mark, write a point in its place; if it groups digits, leave it out";
        }
        return first + "," + after + " reads as " + first + "." + after + " if the comma is the decimal mark, and as " +
               first + after + " if it groups digits: write the one meant";
    case found_kind::point_grouping:
        return first + "," + after + " reads as " + without_points(first) + "." + after +
               " if the point groups digits and the comma is the decimal mark: then write " + without_points(first) +
               "." + after + "; if the comma parts two numbers, separate them with a blank or tab";
    case found_kind::unit:
        return "a unit cannot stand in a section, and a prefix such as micro is not read: write the value with an "
               "exponent, as 2.5e-6 for 2.5 microamperes";
    case found_kind::special_value:
        return "a section holds no text for infinity or not-a-number; a value beyond the range of a double, as "
               "1e999, converts as +INF";
    case found_kind::hexadecimal: return "hexadecimal numbers are not read: write the value in decimal";
    case found_kind::power_of_ten:
        return "a power of ten is written with the exponent letter, as 1.5e-9 for 1.5 times 10^-9";
    case found_kind::full_width_digit: return "full-width digits are not read: write the digits 0 to 9 of ASCII";
    case found_kind::nothing_more:
    case found_kind::beyond_ascii_number: break;
    }
    return "";
}

// ", found "TEXT"" where a text stood, and the notes that help: where the
// pair began when that was on an earlier line, a decimal comma, a number
// glued to the marker.
std::string where(const section_outcome& stop, const char* marker)
{
    std::string words;
    std::vector<std::string> notes;
    if (!stop.at_end) words += ", found " + quoted(stop.found);
    if (stop.found_is == found_kind::beyond_ascii_number) {
        words += ": a character beyond ASCII stands right before the number; write a minus sign as '-' and separate "
                 "numbers with blanks or tabs";
    }
    bool line_known = !stop.at_end || stop.ctrl_z;
    if (stop.pair.line != 0 && (!line_known || stop.pair.line != stop.line)) {
        notes.push_back("the pair begins on line " + std::to_string(stop.pair.line));
    }
    std::string fix = found_fix(stop);
    if (!fix.empty()) notes.push_back(std::move(fix));
    // How far the same fault goes, so that one run names it all.
    std::string last = std::to_string(stop.alike.last);
    if (stop.alike.count == 1) {
        notes.push_back("the same stands on line " + last + " too");
    } else if (stop.alike.count > 1) {
        std::string lines = std::to_string(stop.alike.count) + " lines";
        notes.push_back(stop.alike.consecutive ? "the same stands on the " + lines + " after it, to line " + last
                                               : "the same stands on " + lines + " later in the section, the last on "
                                                                                 "line " + last);
    }
    // A word where the first number was due: where the section began tells
    // why, a marker in a header line or a long label after it.
    bool began_elsewhere = stop.marker_cut || stop.marker_line != stop.line;
    if (stop.expected == expectation::first_number && !stop.at_end && !stop.found.empty() && began_elsewhere &&
        stop.swallowed.glued.empty() && is_ascii_letter(static_cast<unsigned char>(stop.found[0]))) {
        notes.push_back(stop.marker_cut ? std::string("the ") + marker + " marker's token ends after 99 characters, "
                                                         "and the section's numbers begin there"
                                        : std::string("the ") + marker + " section begins at its marker on line " +
                                              std::to_string(stop.marker_line));
    }
    // A number glued to the marker explains a count short by itself.
    if (stop.counts.counted && stop.swallowed.glued.empty()) {
        auto numbers = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " number" : " numbers"); };
        if (stop.counts.odd_line != 0) {
            notes.push_back("line " + std::to_string(stop.counts.odd_line) + " holds " +
                            numbers(stop.counts.odd_count) + " where the other lines hold " +
                            std::to_string(stop.counts.usual_count));
        } else if (stop.counts.usual_count != 0) {
            notes.push_back("every line holds " + numbers(stop.counts.usual_count) +
                            ", where a section holds pairs of numbers");
        } else {
            notes.push_back("one number is missing or one too many somewhere in the section");
        }
    }
    if (!stop.swallowed.glued.empty()) {
        notes.push_back(std::string("the ") + marker + " marker on line " + std::to_string(stop.marker_line) +
                        " has " + quoted(stop.swallowed.glued) + " glued to it: put a blank after " +
                        stop.swallowed.glued_to);
    }
    return words + in_parentheses(notes);
}

// Why the marker's token took in the number `stop.found`, and the fix. A
// blank that goes right after the marker, on a line of its own: named.
std::string swallowed(const section_outcome& stop, const char* marker)
{
    const std::string m = marker;
    bool other_line = stop.marker_line != stop.line;
    std::string on_its_line = other_line ? " on line " + std::to_string(stop.marker_line) : "";
    if (!stop.swallowed.text_between) {
        return "the " + m + " marker" + on_its_line + " is followed by " + separator_name(stop.swallowed.after_marker) +
               " instead of a blank, so the number " + stop.found + " would be lost; put a blank after " + m +
               on_its_line;
    }
    if (!stop.swallowed.glued.empty()) {
        return "the " + m + " marker has " + quoted(stop.swallowed.glued) +
               " glued to it and its token runs on to the number " + stop.found +
               ", so both would be lost; put a blank after " + stop.swallowed.glued_to + on_its_line;
    }
    return "the " + m + " marker's token runs on to the number " + stop.found +
           ", as no blank stands before it, so the number would be lost; put a blank before " + stop.found;
}

// "A, B and C".
std::string listed(const std::vector<std::string>& items)
{
    std::string words;
    for (size_t i = 0; i < items.size(); ++i) {
        words += (i == 0 ? "" : i + 1 < items.size() ? ", " : " and ") + items[i];
    }
    return words;
}

// Every place that needs a blank beside a marker, by line: "add a blank at
// the end of lines 4 and 20, and put a blank after ANODE on line 5 and
// before CathodeP on line 35".
std::string blanks_needed(std::vector<missing_blank> blanks)
{
    std::stable_sort(blanks.begin(), blanks.end(),
                     [](const missing_blank& a, const missing_blank& b) { return a.line < b.line; });
    std::vector<std::string> ends;
    std::vector<std::string> beside;
    for (const missing_blank& blank : blanks) {
        std::string line = std::to_string(blank.line);
        switch (blank.where) {
        case missing_blank::place::line_end: ends.push_back(line); break;
        case missing_blank::place::before: beside.push_back("before " + blank.text + " on line " + line); break;
        case missing_blank::place::after: beside.push_back("after " + blank.text + " on line " + line); break;
        }
    }
    std::string words;
    if (!ends.empty()) words = "add a blank at the end of line" + std::string(ends.size() > 1 ? "s " : " ") + listed(ends);
    if (!beside.empty()) words += (words.empty() ? "" : ", and ") + std::string("put a blank ") + listed(beside);
    return words;
}

}  // namespace

std::string describe_stop(const section_outcome& stop, const char* marker)
{
    std::string section = std::string(" in the ") + marker + " section";
    switch (stop.expected) {
    case expectation::marker: {
        std::vector<std::string> notes;
        for (const glued_marker& glued : stop.markers.glued) notes.push_back(glued_note(glued));
        for (const near_marker& near : stop.markers.near) {
            notes.push_back(near_note(near, near.marker != nullptr ? near.marker : marker));
        }
        return std::string("expected a token beginning with \"") + marker + "\"" + in_parentheses(notes);
    }
    case expectation::blank_after_marker:
        return swallowed(stop, marker);
    case expectation::first_number:
        return "expected a number" + section + where(stop, marker);
    case expectation::second_number:
        return "expected the second number of a pair" + section + where(stop, marker);
    case expectation::pair_or_end:
        return "expected a number or ':'" + section + where(stop, marker);
    case expectation::no_zero_byte:
        return "a zero byte stands" + section + "; the file may be damaged";
    case expectation::nothing:
        break;
    }
    return "";
}


namespace {

// What to do about a file whose name is near the one asked for.
const char* nearby_fix(nearby_file::kind nearby)
{
    switch (nearby) {
    case nearby_file::kind::suffix_case: return "give the name with its suffix";
    case nearby_file::kind::name_case: return "names have case; give the name as it is written";
    case nearby_file::kind::text_suffix: return "its name ends in .txt; rename it to end in .prb";
    case nearby_file::kind::none: break;
    }
    return nullptr;
}

// The characters that names cannot hold, as a message lists them: "* ? \" < > or |".
std::string characters_names_refuse()
{
    std::string words;
    for (const char* c = CHARACTERS_NAMES_REFUSE; *c != '\0'; ++c) {
        if (c != CHARACTERS_NAMES_REFUSE) words += c[1] == '\0' ? " or " : " ";
        words += *c;
    }
    return words;
}

// "FILE: REASON", with what to do where the reason alone does not say.
std::string file_error(const problem& p)
{
    std::string words = system_message(p.file, p.error);
    if (p.kind == problem_kind::cannot_read && !p.other.empty()) {
        if (const char* fix = nearby_fix(p.nearby)) words += " (there is " + p.other + ": " + fix + ")";
    }
    // An option in another case, or one the tool does not have, was taken
    // as a base name.
    if (p.kind == problem_kind::cannot_read && p.error == ENOENT && p.other.empty() && !p.file.empty() &&
        p.file[0] == '-') {
        words += " (-h asks for the help text and --version for the version; a base name that begins with '-' is "
                 "given with its folder, as ./" + p.file.substr(0, p.file.size() - 4) + ")";
    }
    if (*CHARACTERS_NAMES_REFUSE != '\0' && p.kind == problem_kind::cannot_read && p.error == EINVAL &&
        p.file.find_first_of(CHARACTERS_NAMES_REFUSE) != std::string::npos) {
        // A quote comes from the prompt, as the command line takes quotes off.
        // A quote typed at the prompt, as a command line wants it.
        words += p.typed && p.file.find('"') != std::string::npos
                     ? " (Windows file names cannot hold \"; at the prompt a name ends at the first blank and is "
                       "typed without quotes)"
                     : " (Windows file names cannot hold " + characters_names_refuse() + ")";
    }
    return words;
}

}  // namespace

std::string system_message(std::string_view file, int error)
{
    std::string words(file);
    // A file another program holds open without sharing it.
    if (OPEN_FILES_REFUSE_WRITES && error == EBUSY) {
        return words + ": " + std::strerror(EACCES) + " (is it open in another program?)";
    }
    return words + ": " + std::strerror(error);
}

namespace {

// What the files a record names were left by.
constexpr const char* LEFT = ", left by an earlier conversion that was ended";

// A measurement file that is not as read: where, and what was due there.
std::string malformed_message(const problem& p)
{
    if (!p.stop.blanks.empty()) {
        // At the first fault's line, or where it has none, the first place's.
        std::int64_t line = p.stop.line;
        if (p.stop.at_end) {
            line = std::min_element(p.stop.blanks.begin(), p.stop.blanks.end(), [](const auto& a, const auto& b) {
                       return a.line < b.line;
                   })->line;
        }
        return p.file + ":" + std::to_string(line) + ": blanks are missing beside the section markers: " +
               blanks_needed(p.stop.blanks);
    }
    std::string where = p.stop.at_end ? ": at end of input: " : ":" + std::to_string(p.stop.line) + ": ";
    if (p.stop.ctrl_z) {
        // The end is a surprise wherever it comes: a Ctrl-Z hides what follows it.
        std::string line = std::to_string(p.stop.line);
        where = ":" + line + ": the file ends at a Ctrl-Z character (byte 26) on line " + line + ": ";
    }
    return p.file + where + describe_stop(p.stop, SECTIONS[p.section].marker);
}

// What the measurement file is, or what befell it while it was read.
std::string measurement_message(const problem& p)
{
    switch (p.kind) {
    case problem_kind::measurement_device:
        if (ON_WINDOWS) {
            return p.file + ": is a device, not a file (Windows takes the names CON, PRN, AUX, NUL, COM1 to COM9 and "
                            "LPT1 to LPT9 as devices, whatever follows a dot in them: rename the file)";
        }
        return p.file + ": is a device, not a file";
    case problem_kind::utf16:
        return p.file + ": the file is UTF-16 text; save it as ANSI or UTF-8";
    case problem_kind::empty:
        return p.file + ": the file is empty";
    case problem_kind::no_text:
        return p.file + ": the file holds no text, only blanks, line ends or other separators";
    case problem_kind::zero_bytes:
        return p.file + ": the file holds only zero bytes; it may be damaged";
    case problem_kind::changed:
        return p.file + ": the file changed while it was read; convert it again once it is complete";
    case problem_kind::opened_while_read:
        return p.file + ": another program opened the file for writing while it was read; convert it again once "
                        "that program is done with it";
    case problem_kind::open_for_writing:
        return p.file + ": the file is open for writing by another program; convert it when it is finished";
    case problem_kind::held_unshared:
        return p.file + ": the file is open in another program that lets no other program read it; close it there, "
                        "then convert it";
    case problem_kind::changed_just_before:
        return p.file + ": the file changed while it was read or just before: convert it again";
    default: break;
    }
    return p.file;
}

// What the record of an earlier run that was ended named, and what became
// of it.
std::string recovery_message(const problem& p)
{
    switch (p.kind) {
    case problem_kind::leftover_removed:
        if (p.error != 0) return p.file + LEFT + "; could not be removed: " + std::strerror(p.error);
        return "removed " + p.file + LEFT;
    case problem_kind::leftover_put_in_place:
        if (p.error != 0) {
            return p.file + LEFT + "; could not be put in the place of " + p.other + ": " + std::strerror(p.error);
        }
        return "finished replacing " + p.other + " by " + p.file + LEFT;
    case problem_kind::leftover_put_back:
        if (p.error != 0) {
            return p.other + ": could not be put back from " + p.file + LEFT + ": " + std::strerror(p.error);
        }
        return "put back " + p.other + " from " + p.file + LEFT;
    case problem_kind::leftover_left:
        return p.file + LEFT + "; not put in the place of " + p.other + ", which changed since";
    case problem_kind::leftover_kept:
        return p.other + ": its earlier content is in " + p.file + LEFT;
    case problem_kind::record_unreadable:
        return p.file + ": holds a record of a conversion that cannot be read; nothing it names was touched "
                        "(remove it once the files beside it are seen to)";
    case problem_kind::record_others:
        return p.file + ": another user could have written it, so it is not taken as the record of a conversion; "
                        "nothing it names was touched";
    default: break;
    }
    return p.file;
}

}  // namespace

std::string describe(const problem& p)
{
    switch (p.kind) {
    case problem_kind::cannot_read:
    case problem_kind::cannot_write:
        return file_error(p);
    case problem_kind::malformed:
        return malformed_message(p);
    case problem_kind::folder_not_writable: {
        std::string folder = p.file.empty() ? "the current folder" : "the folder \"" + p.file + "\"";
        return "cannot make a file in " + folder + ": " + std::strerror(p.error) +
               " (the section files are replaced by new files made beside them)";
    }
    case problem_kind::not_a_lock_file:
        return p.file + ": not a lock file; remove it";
    case problem_kind::planted_link:
        return p.file + ": a link planted by another user in a shared folder; not followed";
    case problem_kind::not_replaceable:
        return system_message(p.file, p.error) + " (another user's file, in a folder where only its owner may replace it)";
    case problem_kind::not_regular:
        return p.file + ": is not a regular file";
    case problem_kind::is_the_measurement:
        return p.file + " is the measurement file " + p.other;
    case problem_kind::same_file:
        return p.file + " and " + p.other + " are the same file";
    case problem_kind::measurement_device:
    case problem_kind::utf16:
    case problem_kind::empty:
    case problem_kind::no_text:
    case problem_kind::zero_bytes:
    case problem_kind::changed:
    case problem_kind::opened_while_read:
    case problem_kind::open_for_writing:
    case problem_kind::held_unshared:
    case problem_kind::changed_just_before:
        return measurement_message(p);
    case problem_kind::not_restored:
        return p.file + ": could not be restored; its earlier content is in " + p.other;
    case problem_kind::new_left:
        return p.file + ": was new, and could not be removed again";
    case problem_kind::backup_left:
        return p.file + ": could not be removed; it holds the earlier " + p.other;
    case problem_kind::not_removed:
        if (OPEN_FILES_REFUSE_WRITES && p.error == EBUSY) {
            return p.file + ": could not be removed: another program holds it open; remove it once that program "
                            "lets go of it";
        }
        return p.file + ": could not be removed: " + std::strerror(p.error);
    case problem_kind::lock_file:
        if (is_record_name(p.other)) {
            return p.file + ": leads to " + p.other + ", the record of what a conversion makes; not replaced";
        }
        return p.file + ": leads to the lock file " + p.other + ", which gives conversions their turns; not replaced";
    case problem_kind::no_turn:
        return p.file + ": cannot take the turn of the section files: " + std::strerror(p.error);
    case problem_kind::leftover_removed:
    case problem_kind::leftover_put_in_place:
    case problem_kind::leftover_put_back:
    case problem_kind::leftover_left:
    case problem_kind::leftover_kept:
    case problem_kind::record_unreadable:
    case problem_kind::record_others:
        return recovery_message(p);
    case problem_kind::out_of_memory:
        return OUT_OF_MEMORY;
    }
    return p.file;
}

std::string waiting_message(std::string_view measurement)
{
    return "waiting for another conversion of " + std::string(measurement) + " to finish (Ctrl-C to stop)";
}

std::string error_line(std::string_view message)
{
    std::string line = "daqsplit: ";
    return line.append(message);
}

void report(console& io, std::string_view message) { write_error_line(io, error_line(message)); }

void report_system_error(console& io, std::string_view file, int error) { report(io, system_message(file, error)); }

}  // namespace daqsplit
