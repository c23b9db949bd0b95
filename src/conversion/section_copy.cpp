#include "conversion/section_copy.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "conversion/lines_made_ahead.h"
#include "conversion/marker_search.h"
#include "conversion/section_lines.h"
#include "conversion/stream_steps.h"
#include "text_stream/char_class.h"
#include "text_stream/text_input.h"
#include "text_stream/text_mode.h"
#include "text_stream/text_output.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

// One value's printed text at `text`: its end, or nullptr when no number
// stood there (the stream is then failed).
char* copy_value(text_input& measurement, char* text)
{
    if (size_t n = reprint_value(measurement, text)) return text + n;
    double value = 0;
    read_value(measurement, value);
    return measurement.failed() ? nullptr : text + format_value(value, text);
}

// Where a value could not be read: also what stood there, unless the end
// of input did. Text that the end cut short ("5e") stood there, as it
// would with a line end after it; a Ctrl-Z is named as the end it is. A
// zero byte there is named for what it is.
section_outcome value_failed(text_input& measurement, expectation expected)
{
    section_outcome outcome = stopped(measurement, expected);
    if (!outcome.at_end) {
        outcome.found = measurement.kept_word();
    } else if (!outcome.ctrl_z && !measurement.kept_so_far().empty()) {
        outcome.at_end = false;
        outcome.found = measurement.kept_word();
    }
    if (outcome.found.find('\0') != std::string::npos) outcome.expected = expectation::no_zero_byte;
    return outcome;
}

// Takes white space; returns the number of line feeds taken.
std::int64_t skip_white_space(text_input& measurement)
{
    std::int64_t line_feeds = 0;
    for (int c = measurement.peek(); is_white_space(c); c = measurement.peek()) {
        line_feeds += c == '\n';
        measurement.take();
    }
    return line_feeds;
}

// The bytes above 127 that end a run of separators, as many as one
// character of UTF-8 may take.
struct high_bytes {
    static constexpr size_t MAX = MAX_CHARACTER_BYTES;
    unsigned char bytes[MAX];
    size_t count = 0;

    // After the separators [begin, next) of one block, which go on the
    // ones before when all of them are high.
    void note(const unsigned char* begin, const unsigned char* next)
    {
        const unsigned char* p = next;
        while (p > begin && next - p < static_cast<std::ptrdiff_t>(MAX) && is_beyond_ascii(p[-1])) --p;
        size_t n = static_cast<size_t>(next - p);
        size_t kept = p == begin ? std::min(count, MAX - n) : 0;
        std::memmove(bytes, bytes + count - kept, kept);
        std::memcpy(bytes + kept, p, n);
        count = kept + n;
    }
};

// One pair's line at `out`, which has LINE_ROOM: its end, or nullptr with
// the outcome of the value that could not be read in `stop`. `high`: the
// bytes above 127 right before it; where a number stands after them, they
// may be part of it (a minus sign or a digit group's blank pasted from a
// document), and it is refused rather than changed.
char* copy_pair(text_input& measurement, char* out, expectation due, const high_bytes& high, section_outcome& stop)
{
    measurement.keep_from_here(NUMBER_SHOWN + 1);
    out = copy_value(measurement, out);
    if (out == nullptr) {
        stop = value_failed(measurement, due);
        // Shown with what they belong to: a sign before a number, or a
        // unit's first character before its letters ("µA").
        bool word = !stop.found.empty() && is_ascii_letter(static_cast<unsigned char>(stop.found[0]));
        if (high.count > 0 && (word || begins_number(std::string_view(stop.found)))) {
            stop.found.insert(0, reinterpret_cast<const char*>(high.bytes), high.count);
        }
        return nullptr;
    }
    if (high.count > 0) {
        measurement.mark_failed();
        stop = stopped(measurement, due);
        stop.found.assign(high.bytes, high.bytes + high.count);
        stop.found += measurement.kept_word();
        return nullptr;
    }
    *out++ = BETWEEN;
    // Taken here, as reading would take it, to find the pair's first line.
    std::int64_t line_feeds = skip_white_space(measurement);
    // A comma right after it is a mistake of some kind, which its text tells.
    std::string first = measurement.peek() == ',' ? measurement.kept_so_far() : std::string();
    measurement.keep_from_here(NUMBER_SHOWN + 1);
    out = copy_value(measurement, out);
    if (out == nullptr) {
        stop = value_failed(measurement, expectation::second_number);
        stop.pair.line = stop.line - line_feeds;
        stop.pair.first = std::move(first);
        return nullptr;
    }
    return end_line(out);
}

// Takes the separators of a section, up to a zero byte at most; gives the
// bytes above 127 that end them, with `high`, those that stood right before
// them, where they are all high.
high_bytes skip_section_separators(text_input& measurement, high_bytes high)
{
    skip_in_stream<section_separators_end>(measurement, [&](const unsigned char* begin, const unsigned char* next) {
        if (next > begin) high.note(begin, next);
    });
    return high;
}

// Copies pairs of the usual shape at a pair's start, while the stream holds
// their text and the section has room, with none of the streams'
// bookkeeping per value, up to a pair that begins at `stop` or after it.
// Stops right after the last pair copied, or where it began, and leaves
// what stands next to the general steps: a pair of another shape, the ':',
// or the end of what is held. Returns the number of pairs copied.
size_t copy_usual_pairs(text_input& measurement, text_output& section, const unsigned char* stop)
{
    // Only a good stream marks the end of what it holds.
    if (!measurement.good()) return 0;
    char* out = section.reserve(LINE_ROOM);
    printed_pairs copied =
        print_usual_pairs(measurement.held_begin(), measurement.held_end(), out, section.room_end(), stop);
    measurement.take_until(copied.done);
    section.advance(copied.out);
    return copied.count;
}

// Copies value pairs up to the ':' that ends the section; `high_at_cut`
// stood right before the section's first separator or number.
section_outcome copy_pairs(text_input& measurement, text_output& section, lines_made_ahead* ahead,
                           std::string_view high_at_cut)
{
    expectation due = expectation::first_number;
    high_bytes before;
    before.note(reinterpret_cast<const unsigned char*>(high_at_cut.data()),
                reinterpret_cast<const unsigned char*>(high_at_cut.data() + high_at_cut.size()));
    for (;; due = expectation::pair_or_end, before = high_bytes()) {
        high_bytes high = skip_section_separators(measurement, before);
        if (measurement.peek() == 0) return stopped(measurement, expectation::no_zero_byte);
        if (due == expectation::pair_or_end && measurement.peek() == SECTION_END) return section_outcome();
        if (high.count > 0) {
            // Only the general steps tell what follows them.
            section_outcome stop;
            char* line = copy_pair(measurement, section.reserve(LINE_ROOM), due, high, stop);
            if (line == nullptr) return stop;
            section.advance(line);
            continue;
        }
        stretch_lines ready;
        if (ahead != nullptr && ahead->take_stretch(measurement.held_begin(), ready)) {
            section.write_raw(ready.lines, ready.size);
            measurement.take_until(ready.end);
            continue;
        }
        // Up to where lines made ahead begin, which the copy may meet.
        const unsigned char* next_stretch =
            ahead != nullptr ? ahead->next_stretch_start(measurement.held_begin()) : nullptr;
        if (copy_usual_pairs(measurement, section, next_stretch) > 0) continue;
        // Formed in the section's buffer and kept only once both values
        // have been read.
        section_outcome stop;
        char* line = copy_pair(measurement, section.reserve(LINE_ROOM), due, high, stop);
        if (line == nullptr) return stop;
        section.advance(line);
    }
}

section_outcome copy_section_noting(text_input& measurement, text_output& section, size_t s, search_notes& notes,
                                    lines_made_ahead* ahead)
{
    std::int64_t search_begin = measurement.position();
    section_outcome outcome = find_marker(measurement, s, notes);
    if (outcome.expected != expectation::nothing) {
        outcome.search_begin = search_begin;
        return outcome;
    }
    std::int64_t data_begin = measurement.position();
    section_outcome copied = copy_pairs(measurement, section, ahead, notes.high_at_cut);
    copied.data_begin = data_begin;
    copied.swallowed = std::move(outcome.swallowed);
    copied.marker_line = outcome.marker_line;
    copied.marker_cut = outcome.marker_cut;
    return copied;
}

}  // namespace

copy_result copy_sections(text_input& measurement, const std::array<text_output*, SECTION_COUNT>& sections,
                               lines_made_ahead* ahead)
{
    copy_result outcome;
    search_notes notes;
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        outcome.stop = copy_section_noting(measurement, *sections[i], i, notes, ahead);
        if (outcome.stop.expected != expectation::nothing) {
            outcome.stop.found_is = kind_of_found(outcome.stop);
            outcome.section = i;
            outcome.input = kind_of_input(measurement.start(), outcome.section, outcome.stop, notes);
            break;
        }
        // Written out now, so that where the disk fills up, the section
        // that did not fit is the one that fails first.
        sections[i]->flush();
    }
    return outcome;
}

}  // namespace daqsplit
