#include "conversion/section_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "text_stream/text_input.h"
#include "text_stream/text_mode.h"
#include "text_stream/text_output.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

constexpr char SECTION_END = ':';

// A lost number is shown with at most this many characters.
constexpr size_t NUMBER_SHOWN = 20;

bool is_separator(int c) { return c <= ' ' || c >= 128; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

struct token_text {
    std::string_view text;  // may hold zero bytes
    bool cut;               // stopped after TOKEN_SIZE - 1 characters, not by a blank or the end
};

// Stores up to TOKEN_SIZE - 1 characters; a blank ends the token and is
// taken but not stored. Line ends and other controls are stored.
token_text read_token(text_input& measurement, char* token)
{
    int stored = 0;
    while (stored < TOKEN_SIZE - 1) {
        int c = measurement.get();
        if (c == text_input::END || c == ' ') break;
        token[stored++] = static_cast<char>(c);
    }
    token[stored] = '\0';
    return {std::string_view(token, static_cast<size_t>(stored)), stored == TOKEN_SIZE - 1};
}

// The line on which the character at `at` of a token just read stands.
std::int64_t line_in_token(const text_input& measurement, std::string_view token, size_t at)
{
    return measurement.line() - std::count(token.begin() + static_cast<std::ptrdiff_t>(at), token.end(), '\n');
}

// Where, in a token that begins with a marker of `length` characters, a
// number begins after one or more separators that follow the marker: the
// token took them in because no blank ended the marker, and the number
// would be lost. `next` is the character after a cut token, or END.
// npos when no number begins there.
size_t swallowed_number(std::string_view token, size_t length, int next)
{
    size_t p = length;
    if (p == token.size() || !is_separator(static_cast<unsigned char>(token[p]))) return std::string_view::npos;
    while (p < token.size() && is_separator(static_cast<unsigned char>(token[p]))) ++p;
    if (p == token.size()) return std::string_view::npos;  // the number was left as data
    auto at = [&](size_t i) { return i < token.size() ? static_cast<unsigned char>(token[i]) : next; };
    size_t digit = p;
    if (at(digit) == '+' || at(digit) == '-') ++digit;
    if (at(digit) == '.') ++digit;
    return digit <= token.size() && is_digit(at(digit)) ? p : std::string_view::npos;
}

// Where a marker stands glued to the token before it: after a separator
// (a line end or a tab with no blank) or after a ':'. npos if nowhere.
size_t glued_marker(std::string_view token, std::string_view marker)
{
    for (size_t at = token.find(marker, 1); at != std::string_view::npos; at = token.find(marker, at + 1)) {
        int before = static_cast<unsigned char>(token[at - 1]);
        if (is_separator(before) || before == SECTION_END) return at;
    }
    return std::string_view::npos;
}

// The text of the number that begins at `at`, as far as the token holds it.
std::string number_text(std::string_view token, size_t at)
{
    size_t end = token.find_first_not_of("0123456789+-.eE", at);
    return std::string(token.substr(at, std::min(end, at + NUMBER_SHOWN) - at));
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

section_outcome stopped(const text_input& measurement, expectation expected)
{
    section_outcome outcome;
    outcome.expected = expected;
    outcome.at_end = measurement.ended();
    outcome.line = measurement.line();
    return outcome;
}

// Where a value could not be read: also what stood there, unless the end
// of input did.
section_outcome value_failed(text_input& measurement, expectation expected)
{
    section_outcome outcome = stopped(measurement, expected);
    if (!outcome.at_end) outcome.found = measurement.kept_word();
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

// One pair's line at `out`, which has LINE_ROOM: its end, or nullptr with
// the outcome of the value that could not be read in `stop`.
char* copy_pair(text_input& measurement, char* out, expectation due, section_outcome& stop)
{
    measurement.keep_from_here(NUMBER_SHOWN + 1);
    out = copy_value(measurement, out);
    if (out == nullptr) {
        stop = value_failed(measurement, due);
        return nullptr;
    }
    *out++ = BETWEEN;
    // Taken here, as reading would take it, to find the pair's first line.
    std::int64_t line_feeds = skip_white_space(measurement);
    measurement.keep_from_here(NUMBER_SHOWN + 1);
    out = copy_value(measurement, out);
    if (out == nullptr) {
        stop = value_failed(measurement, expectation::second_number);
        stop.pair_line = stop.line - line_feeds;
        return nullptr;
    }
    return end_line(out);
}

const unsigned char* skip_held_separators(const unsigned char* p, const unsigned char* end)
{
    while (p < end && is_separator(*p)) ++p;
    return p;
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
    char* out = section.reserve(LINE_ROOM);
    held_pairs copied = copy_usual_pairs(measurement.held_begin(), measurement.held_end(), out, section.room_end());
    measurement.take_until(copied.done);
    section.advance(copied.out);
    return copied.count;
}

}  // namespace

held_pairs copy_usual_pairs(const unsigned char* pair, const unsigned char* end, char* out, char* out_end)
{
    held_pairs copied{pair, out, 0, false};
    for (;;) {
        if (static_cast<size_t>(out_end - copied.out) < LINE_ROOM) {
            copied.out_of_room = true;
            break;
        }
        reprinted printed = reprint_held_pair(pair, end, BETWEEN, copied.out);
        if (printed.read == nullptr) break;
        copied.out = end_line(printed.printed);
        copied.done = printed.read;
        ++copied.count;
        pair = skip_held_separators(printed.read, end);
        if (pair == end || *pair == SECTION_END) break;
    }
    return copied;
}

char* prepared_lines::room(size_t n)
{
    if (capacity_ - size_ < n) {
        size_t capacity = std::max(2 * capacity_, size_ + n);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

void prepare_runs(const unsigned char* text, size_t size, bool begins_a_line, prepared_lines& lines,
                  std::vector<prepared_run>& runs)
{
    const unsigned char* end = text + size;
    const unsigned char* line = text;
    if (!begins_a_line) {
        line = find_byte(text, end, '\n');
        line = line == end ? end : line + 1;
    }
    while (line < end) {
        // A guess: a pair begins where a line's separators end. It is used
        // only where the conversion itself arrives at a pair's start there.
        const unsigned char* begin = skip_held_separators(line, end);
        const unsigned char* pair = begin;
        size_t lines_begin = lines.size();
        // The steps of a section copy while pairs of the usual shape follow.
        while (pair < end && *pair != SECTION_END) {
            // Lines are at most about twice as long as their text.
            size_t room = LINE_ROOM + 2 * static_cast<size_t>(end - pair);
            char* out = lines.room(room);
            held_pairs copied = copy_usual_pairs(pair, end, out, out + room);
            lines.use_until(copied.out);
            pair = copied.done;
            if (!copied.out_of_room) break;
            pair = skip_held_separators(pair, end);
        }
        if (lines.size() > lines_begin) {
            runs.push_back({static_cast<size_t>(begin - text), static_cast<size_t>(pair - text), lines_begin,
                            lines.size()});
        }
        line = find_byte(pair, end, '\n');
        line = line == end ? end : line + 1;
    }
}

void skip_separators(text_input& measurement)
{
    // Scans what the stream holds and moves its position once per block.
    while (measurement.peek() != text_input::END) {
        const unsigned char* end = measurement.held_end();
        const unsigned char* next = skip_held_separators(measurement.held_begin(), end);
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
                             std::int16_t length, prepared_pairs* prepared)
{
    char token[TOKEN_SIZE];
    std::int64_t glued_line = 0;
    for (;;) {
        skip_separators(measurement);
        if (measurement.peek() == text_input::END) {
            measurement.mark_ended();
            section_outcome outcome = stopped(measurement, expectation::marker);
            outcome.glued_line = glued_line;
            return outcome;
        }
        token_text read = read_token(measurement, token);
        if (marker_matches(token, marker, length)) {
            size_t lost = swallowed_number(read.text, static_cast<size_t>(length),
                                           read.cut ? measurement.peek() : text_input::END);
            if (lost == std::string_view::npos) break;
            section_outcome outcome;
            outcome.expected = expectation::blank_after_marker;
            outcome.line = line_in_token(measurement, read.text, lost);
            outcome.after_marker = static_cast<unsigned char>(token[length]);
            outcome.found = number_text(read.text, lost);
            return outcome;
        }
        if (glued_line == 0) {
            size_t at = glued_marker(read.text, marker);
            if (at != std::string_view::npos) glued_line = line_in_token(measurement, read.text, at);
        }
    }
    skip_separators(measurement);
    expectation due = expectation::first_number;
    for (;;) {
        bool done_ahead = prepared != nullptr && prepared->take(measurement, section);
        if (!done_ahead && copy_held_pairs(measurement, section) == 0) {
            // Formed in the section's buffer and kept only once both values
            // have been read.
            section_outcome stop;
            char* line = copy_pair(measurement, section.reserve(LINE_ROOM), due, stop);
            if (line == nullptr) return stop;
            section.advance(line);
        }
        skip_separators(measurement);
        if (measurement.peek() == SECTION_END) return section_outcome();
        due = expectation::pair_or_end;
    }
}

sections_outcome copy_sections(text_input& measurement, const std::array<text_output*, SECTION_COUNT>& sections,
                               prepared_pairs* prepared)
{
    sections_outcome outcome;
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        outcome.stop = copy_section(measurement, *sections[i], SECTIONS[i].marker, SECTIONS[i].length, prepared);
        if (outcome.stop.expected != expectation::nothing) {
            outcome.section = i;
            break;
        }
    }
    return outcome;
}

namespace {

// `text` in double quotes, cut to NUMBER_SHOWN characters, with every byte
// outside printable ASCII, a quote and a backslash escaped.
std::string quoted(std::string_view text)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : text.substr(0, NUMBER_SHOWN)) {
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
    if (text.size() > NUMBER_SHOWN) out += "...";
    return out + "\"";
}

// ", found "TEXT"" where a text stood, and where the pair began when that
// was on an earlier line.
std::string where(const section_outcome& stop)
{
    std::string words;
    if (!stop.at_end) words += ", found " + quoted(stop.found);
    if (stop.pair_line != 0 && (stop.at_end || stop.pair_line != stop.line)) {
        words += " (the pair begins on line " + std::to_string(stop.pair_line) + ")";
    }
    return words;
}

// What stood after the marker in place of a blank.
const char* separator_name(unsigned char c)
{
    if (c == '\n') return "a line end";
    if (c == '\t') return "a tab";
    return c < 128 ? "a control character" : "a byte above 127";
}

}  // namespace

std::string describe_stop(const section_outcome& stop, const char* marker)
{
    std::string section = std::string(" in the ") + marker + " section";
    switch (stop.expected) {
    case expectation::marker: {
        std::string words = std::string("expected a token beginning with \"") + marker + "\"";
        if (stop.glued_line != 0) {
            words += " (there is one on line " + std::to_string(stop.glued_line) +
                     ", but a blank must stand before it)";
        }
        return words;
    }
    case expectation::blank_after_marker:
        return std::string("the ") + marker + " marker is followed by " + separator_name(stop.after_marker) +
               " instead of a blank, so the number " + stop.found + " would be lost; put a blank after " + marker;
    case expectation::first_number:
        return "expected a number" + section + where(stop);
    case expectation::second_number:
        return "expected the second number of a pair" + section + where(stop);
    case expectation::pair_or_end:
        return "expected a number or ':'" + section + where(stop);
    case expectation::nothing:
        break;
    }
    return "";
}

}  // namespace daqsplit
