#include "conversion/section_copy.h"

#include <cstring>

#include "text_stream/text_input.h"
#include "text_stream/text_output.h"
#include "value_text/plain_number.h"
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

// One value's printed text at `text`: its length, or 0 when no number
// stood there (the stream is then failed).
size_t copy_value(text_input& measurement, char* text)
{
    if (size_t length = reprint_value(measurement, text)) return length;
    double value = 0;
    read_value(measurement, value);
    return measurement.failed() ? 0 : format_value(value, text);
}

// "first,second" and a line end.
constexpr size_t LINE_ROOM = 2 * VALUE_TEXT_ROOM + 3;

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
        char* line = out;
        const unsigned char* next = reprint_plain(pair, end, line);
        if (next == nullptr) break;
        *line++ = ',';
        next = reprint_plain(next, end, line);
        if (next == nullptr) break;
        *line++ = '\r';
        *line++ = '\n';
        done = next;
        out = line;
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

std::int16_t marker_matches(const char* token, const char* marker, std::int16_t length)
{
    // A token shorter than the marker differs at its terminating zero; the
    // marker holds no zero byte, so stopping at one changes nothing.
    return std::strncmp(token, marker, static_cast<size_t>(length)) == 0 ? 1 : 0;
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
            char* line = section.reserve(LINE_ROOM);
            size_t length = copy_value(measurement, line);
            if (length == 0) return stopped(measurement, due);
            char* next = line + length;
            *next++ = ',';
            length = copy_value(measurement, next);
            if (length == 0) return stopped(measurement, expectation::second_number);
            next += length;
            *next++ = '\r';  // the line end as text mode stores it
            *next++ = '\n';
            section.advance(next);
        }
        skip_separators(measurement);
        if (measurement.peek() == SECTION_END) return {expectation::nothing, false, 0};
        due = expectation::pair_or_end;
    }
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
