#include "conversion/section_copy.h"

#include <cstring>

#include "text_stream/text_input.h"
#include "text_stream/text_output.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

constexpr char SECTION_END = ':';

bool is_separator(int c) { return c <= ' ' || c >= 128; }

// Stores up to TOKEN_SIZE - 1 characters; a blank ends the token and is
// taken but not stored. Line ends and other controls are stored.
void read_token(text_input& measurement, char* token)
{
    int stored = 0;
    while (stored < TOKEN_SIZE - 1) {
        int c = measurement.get();
        if (c == text_input::END || c == ' ') break;
        token[stored++] = static_cast<char>(c);
    }
    token[stored] = '\0';
}

// A section line: the first value's text, BETWEEN, the second value's text
// and a line end.
constexpr char BETWEEN = ',';
constexpr size_t LINE_ROOM = 2 * VALUE_TEXT_ROOM + 1 + STORED_LINE_END.size();

char* end_line(char* out)
{
    std::memcpy(out, STORED_LINE_END.data(), STORED_LINE_END.size());
    return out + STORED_LINE_END.size();
}

// One value's printed text at `text`: its end, or nullptr when no number
// stood there (the stream is then failed).
char* copy_value(text_input& measurement, char* text)
{
    if (size_t n = reprint_value(measurement, text)) return text + n;
    double value = 0;
    read_value(measurement, value);
    return measurement.failed() ? nullptr : text + format_value(value, text);
}

// One pair's line at `out`, which has LINE_ROOM: its end, or nullptr with
// `failed_at` 0 or 1 for the value that could not be read.
char* copy_pair(text_input& measurement, char* out, int& failed_at)
{
    failed_at = 0;
    out = copy_value(measurement, out);
    if (out == nullptr) return nullptr;
    *out++ = BETWEEN;
    failed_at = 1;
    out = copy_value(measurement, out);
    return out == nullptr ? nullptr : end_line(out);
}

// Copies pairs of the usual shape at a pair's start, while the stream holds
// their text and the section has room, with none of the streams'
// bookkeeping per value. Stops right after the last pair copied, or where
// it began, and leaves what stands next to the general steps: a pair of
// another shape, the ':', or the end of what is held. Returns the number
// of pairs copied.
size_t copy_held_pairs(text_input& measurement, text_output& section)
{
    // Only a good stream marks the end of what it holds.
    if (!measurement.good()) return 0;
    const unsigned char* done = measurement.held_begin();
    const unsigned char* end = measurement.held_end();
    char* out = section.reserve(LINE_ROOM);
    char* out_end = section.room_end();
    size_t copied = 0;
    for (const unsigned char* pair = done; static_cast<size_t>(out_end - out) >= LINE_ROOM;) {
        reprinted printed = reprint_held_pair(pair, end, BETWEEN, out);
        if (printed.read == nullptr) break;
        out = end_line(printed.printed);
        const unsigned char* next = done = printed.read;
        ++copied;
        while (next < end && is_separator(*next)) ++next;
        if (next == end || *next == SECTION_END) break;
        pair = next;
    }
    measurement.take_until(done);
    section.advance(out);
    return copied;
}

section_outcome stopped(const text_input& measurement, expectation expected)
{
    return {expected, measurement.ended(), measurement.line()};
}

}  // namespace

void skip_separators(text_input& measurement)
{
    // Scans what the stream holds and moves its position once per block.
    while (measurement.peek() != text_input::END) {
        const unsigned char* next = measurement.held_begin();
        const unsigned char* end = measurement.held_end();
        while (next < end && is_separator(*next)) ++next;
        measurement.take_until(next);
        if (next < end) return;
    }
}

bool marker_matches(const char* token, const char* marker, std::int16_t length)
{
    // A token shorter than the marker differs at its terminating zero; the
    // marker holds no zero byte, so stopping at one changes nothing.
    return std::strncmp(token, marker, static_cast<size_t>(length)) == 0;
}

section_outcome copy_section(text_input& measurement, text_output& section, const char* marker,
                             std::int16_t length)
{
    char token[TOKEN_SIZE];
    for (;;) {
        skip_separators(measurement);
        if (measurement.peek() == text_input::END) {
            measurement.mark_ended();
            return stopped(measurement, expectation::marker);
        }
        read_token(measurement, token);
        if (marker_matches(token, marker, length)) break;
    }
    skip_separators(measurement);
    expectation due = expectation::first_number;
    for (;;) {
        if (copy_held_pairs(measurement, section) == 0) {
            // Formed in the section's buffer and kept only once both values
            // have been read.
            int failed_at = 0;
            char* line = copy_pair(measurement, section.reserve(LINE_ROOM), failed_at);
            if (line == nullptr) return stopped(measurement, failed_at == 0 ? due : expectation::second_number);
            section.advance(line);
        }
        skip_separators(measurement);
        if (measurement.peek() == SECTION_END) return {expectation::nothing, false, 0};
        due = expectation::pair_or_end;
    }
}

sections_outcome copy_sections(text_input& measurement, const std::array<text_output*, SECTION_COUNT>& sections)
{
    sections_outcome outcome;
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        outcome.stop = copy_section(measurement, *sections[i], SECTIONS[i].marker, SECTIONS[i].length);
        if (outcome.stop.expected != expectation::nothing) {
            outcome.section = i;
            break;
        }
    }
    return outcome;
}

std::string describe_expectation(expectation expected, const char* marker)
{
    std::string section = std::string(" in the ") + marker + " section";
    switch (expected) {
    case expectation::marker:
        return std::string("expected a token beginning with \"") + marker + "\"";
    case expectation::first_number:
        return "expected a number" + section;
    case expectation::second_number:
        return "expected the second number of a pair" + section;
    case expectation::pair_or_end:
        return "expected a number or ':'" + section;
    case expectation::nothing:
        break;
    }
    return "";
}

}  // namespace daqsplit
