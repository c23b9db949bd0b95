#include "conversion/section_copy.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "conversion/lines_made_ahead.h"
#include "conversion/section_lines.h"
#include "text_stream/char_class.h"
#include "text_stream/text_input.h"
#include "text_stream/text_mode.h"
#include "text_stream/text_output.h"
#include "value_text/value_text.h"

namespace daqsplit {
namespace {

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

// Whether a number begins at `p` of `token`. `next` is the character after
// a cut token, or END.
bool starts_number(std::string_view token, size_t p, int next)
{
    return begins_number([&](size_t i) {
        return p + i < token.size() ? static_cast<int>(static_cast<unsigned char>(token[p + i]))
                                    : p + i == token.size() ? next : text_input::END;
    });
}

// Where, in a token that begins with a marker of `length` characters, a
// number begins after one or more separators: the token took them in
// because no blank stood there, and the number would be lost. npos when no
// number begins so; a number that begins right after the cut is data.
size_t swallowed_number(std::string_view token, size_t length, int next)
{
    for (size_t p = length; p + 1 < token.size(); ++p) {
        if (is_separator(static_cast<unsigned char>(token[p])) &&
            !is_separator(static_cast<unsigned char>(token[p + 1])) && starts_number(token, p + 1, next)) {
            return p + 1;
        }
    }
    return std::string_view::npos;
}

// The text of the number that begins at `at`, as far as the token holds it.
std::string text_of_number(std::string_view token, size_t at)
{
    size_t end = token.find_first_not_of("0123456789+-.eE", at);
    return std::string(token.substr(at, std::min(end, at + NUMBER_SHOWN) - at));
}

// Markers glued to the text before them, noted while the search passes
// tokens over: the sought one and, from its first glued place on, each
// later section's in turn, where the search would meet them once the
// earlier ones were mended; so a message can name every line to mend.
class glued_markers {
public:
    explicit glued_markers(const char* marker)
    {
        sequence_[count_++] = marker;
        size_t i = 0;
        while (i < SECTION_COUNT && std::strcmp(SECTIONS[i].marker, marker) != 0) ++i;
        for (++i; i < SECTION_COUNT; ++i) sequence_[count_++] = SECTIONS[i].marker;
    }

    void look_at(std::string_view token, const text_input& measurement)
    {
        for (size_t from = 0; next_ < count_;) {
            std::string_view marker = sequence_[next_];
            size_t at = find(token, marker, from);
            if (at == std::string_view::npos) return;
            // A later marker that begins a token is found as it stands.
            if (at > 0) {
                found_.push_back({sequence_[next_], line_in_token(measurement, token, at),
                                  static_cast<unsigned char>(token[at - 1])});
            }
            ++next_;
            from = at + marker.size();
        }
    }

    std::vector<glued_marker> found() { return std::move(found_); }

private:
    // Where `marker` begins the token or stands right after a separator or
    // a ':' in it, from `from` on; npos if nowhere.
    static size_t find(std::string_view token, std::string_view marker, size_t from)
    {
        for (size_t at = token.find(marker, from); at != std::string_view::npos; at = token.find(marker, at + 1)) {
            if (at == 0) return at;
            int before = static_cast<unsigned char>(token[at - 1]);
            if (is_separator(before) || before == SECTION_END) return at;
        }
        return std::string_view::npos;
    }

    const char* sequence_[SECTION_COUNT + 1];
    size_t count_ = 0;
    size_t next_ = 0;
    std::vector<glued_marker> found_;
};

// Tokens that look like the sought marker, the first of each kind, noted
// while the search passes tokens over; their lines are worked out only for
// the few it notes.
class near_markers {
public:
    explicit near_markers(const char* marker) : marker_(marker) {}

    // Looks at each word of the token: its parts between separators and ':'s.
    void look_at(std::string_view token, const text_input& measurement)
    {
        for (size_t begin = 0; begin <= token.size();) {
            size_t end = begin;
            while (end < token.size() && !is_word_end(token[end])) ++end;
            look_at_word(token, begin, end, measurement);
            begin = end + 1;
        }
    }

    std::vector<near_marker> found() { return std::move(found_); }

private:
    static bool is_word_end(char c)
    {
        return is_separator(static_cast<unsigned char>(c)) || c == SECTION_END;
    }

    void look_at_word(std::string_view token, size_t begin, size_t end, const text_input& measurement)
    {
        std::string_view word = token.substr(begin, end - begin);
        // Lines are counted from the block's start: only for what is noted.
        auto line = [&] { return line_in_token(measurement, token, begin); };
        if (!noted(near_marker::kind::letter_case) && word.size() >= marker_.size() &&
            word.substr(0, marker_.size()) != marker_ && same_but_case(word.substr(0, marker_.size()))) {
            note(near_marker::kind::letter_case, line(), word);
        }
        size_t at = noted(near_marker::kind::glued_front) ? std::string_view::npos : word.find(marker_);
        if (at != std::string_view::npos && at > 0) note(near_marker::kind::glued_front, line(), word);
        // A word that begins the marker, ended by a blank, and the next
        // token's first word goes on with the rest of it; it stood the
        // line feeds skipped since before this token's line.
        if (begin == 0 && !previous_.empty() && !noted(near_marker::kind::blank_inside)) {
            std::string_view rest = marker_.substr(previous_.size());
            if (word.substr(0, rest.size()) == rest) {
                note(near_marker::kind::blank_inside, line() - skipped_line_feeds_,
                     previous_ + " " + std::string(rest));
            }
        }
        if (end == token.size()) {
            previous_.clear();
            skipped_line_feeds_ = 0;
            if (!word.empty() && word.size() < marker_.size() && marker_.substr(0, word.size()) == word) {
                previous_ = word;
            }
        }
    }

public:
    // Whether the line feeds skipped before the next token are wanted, and
    // how many there were.
    bool counts_line_feeds() const { return !previous_.empty(); }
    void skipped(std::int64_t line_feeds) { skipped_line_feeds_ += line_feeds; }

private:

    bool same_but_case(std::string_view text) const
    {
        for (size_t i = 0; i < text.size(); ++i) {
            if (lower_case(text[i]) != lower_case(marker_[i])) return false;
        }
        return true;
    }

    bool noted(near_marker::kind what) const { return noted_[static_cast<size_t>(what)]; }

    void note(near_marker::kind what, std::int64_t line, std::string_view text)
    {
        noted_[static_cast<size_t>(what)] = true;
        found_.push_back({what, line, std::string(text.substr(0, NUMBER_SHOWN + 1))});
    }

    std::string_view marker_;
    std::string previous_;  // the token before, where it begins the marker
    std::int64_t skipped_line_feeds_ = 0;
    bool noted_[4] = {};
    std::vector<near_marker> found_;
};

// What the marker searches of one conversion learn on the way, for the
// messages where one fails.
struct search_notes {
    bool token_seen = false;
    bool nonzero_seen = false;  // a separator other than a zero byte
    // Each section's marker where it stood before an earlier one's.
    near_marker early[SECTION_COUNT] = {};
    bool early_seen[SECTION_COUNT] = {};
};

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
    outcome.ctrl_z = outcome.at_end && measurement.ended_by_ctrl_z();
    outcome.line = measurement.line();
    outcome.at = measurement.position();
    return outcome;
}

// Where a value could not be read: also what stood there, unless the end
// of input did. A zero byte there is named for what it is.
section_outcome value_failed(text_input& measurement, expectation expected)
{
    section_outcome outcome = stopped(measurement, expected);
    if (!outcome.at_end) outcome.found = measurement.kept_word();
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
    static constexpr size_t MAX = 4;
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
        if (high.count > 0 && begins_number(std::string_view(stop.found))) {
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

// Takes what `skip_held` passes over in what the stream holds, moving its
// position once per block; the character that stops it stays unread.
// `taken(begin, next)` is told what each block gave.
template <const unsigned char* (*skip_held)(const unsigned char*, const unsigned char*), class Taken>
void skip_in_stream(text_input& measurement, Taken taken)
{
    while (measurement.peek() != text_input::END) {
        const unsigned char* begin = measurement.held_begin();
        const unsigned char* end = measurement.held_end();
        const unsigned char* next = skip_held(begin, end);
        taken(begin, next);
        measurement.take_until(next);
        if (next < end) return;
    }
}

// Takes the separators of a section, up to a zero byte at most; gives the
// bytes above 127 that end them.
high_bytes skip_section_separators(text_input& measurement)
{
    high_bytes high;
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

// Takes separators, noting whether any is no zero byte while no token has
// been seen (a file of zero bytes is named for what it is), and the line
// feeds among them where `near` wants them.
void skip_separators_noting(text_input& measurement, search_notes& notes, near_markers& near)
{
    bool zeros = !notes.token_seen && !notes.nonzero_seen;
    if (!zeros && !near.counts_line_feeds()) return skip_separators(measurement);
    skip_in_stream<separators_end>(measurement, [&](const unsigned char* begin, const unsigned char* next) {
        notes.nonzero_seen = notes.nonzero_seen || std::any_of(begin, next, [](unsigned char c) { return c != 0; });
        if (near.counts_line_feeds()) near.skipped(count_line_feeds(begin, next));
    });
}

// Passes tokens over up to the one that begins with the marker of section
// `s`. Fails where none does, or where the marker's token took in a number;
// else notes a number glued right after the marker.
section_outcome find_marker(text_input& measurement, size_t s, search_notes& notes)
{
    const char* marker = SECTIONS[s].marker;
    std::int16_t length = SECTIONS[s].length;
    char token[TOKEN_SIZE];
    glued_markers glued(marker);
    near_markers near(marker);
    for (;;) {
        skip_separators_noting(measurement, notes, near);
        if (measurement.peek() == text_input::END) {
            measurement.mark_ended();
            section_outcome outcome = stopped(measurement, expectation::marker);
            outcome.markers.glued = glued.found();
            outcome.markers.near = near.found();
            if (notes.early_seen[s]) outcome.markers.near.push_back(notes.early[s]);
            return outcome;
        }
        token_text read = read_token(measurement, token);
        notes.token_seen = true;
        if (!marker_matches(token, marker, length)) {
            glued.look_at(read.text, measurement);
            near.look_at(read.text, measurement);
            for (size_t later = s + 1; later < SECTION_COUNT; ++later) {
                if (notes.early_seen[later] || !marker_matches(token, SECTIONS[later].marker, SECTIONS[later].length)) {
                    continue;
                }
                notes.early_seen[later] = true;
                notes.early[later] = {near_marker::kind::too_early, line_in_token(measurement, read.text, 0),
                                      std::string(read.text.substr(0, NUMBER_SHOWN + 1)), marker};
            }
            continue;
        }
        size_t after = static_cast<size_t>(length);
        int next = read.cut ? measurement.peek() : text_input::END;
        section_outcome outcome;
        outcome.marker_line = line_in_token(measurement, read.text, 0);
        // A number glued on, straight or behind a ':' or '=' as in
        // "ANODE:1.5", is not copied.
        size_t glued_at = after;
        if (after < read.text.size() && (read.text[after] == SECTION_END || read.text[after] == '=')) ++glued_at;
        if (starts_number(read.text, glued_at, next)) {
            outcome.swallowed.glued = text_of_number(read.text, glued_at);
            outcome.swallowed.glued_to = std::string(read.text.substr(0, glued_at));
        }
        size_t lost = swallowed_number(read.text, after, next);
        if (lost != std::string_view::npos) {
            outcome.expected = expectation::blank_after_marker;
            outcome.line = line_in_token(measurement, read.text, lost);
            outcome.swallowed.after_marker = static_cast<unsigned char>(token[length]);
            std::string_view between = read.text.substr(after, lost - after);
            outcome.swallowed.text_between = !std::all_of(between.begin(), between.end(), [](char c) {
                return is_separator(static_cast<unsigned char>(c));
            });
            outcome.found = text_of_number(read.text, lost);
        }
        return outcome;
    }
}

// Copies value pairs up to the ':' that ends the section.
section_outcome copy_pairs(text_input& measurement, text_output& section, lines_made_ahead* ahead)
{
    expectation due = expectation::first_number;
    for (;; due = expectation::pair_or_end) {
        high_bytes high = skip_section_separators(measurement);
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
        run_lines ready;
        if (ahead != nullptr && ahead->take_run(measurement.held_begin(), ready)) {
            section.write_raw(ready.lines, ready.size);
            measurement.take_until(ready.end);
            continue;
        }
        // Up to where lines made ahead begin, which the copy may meet.
        const unsigned char* next_run = ahead != nullptr ? ahead->next_run_start(measurement.held_begin()) : nullptr;
        if (copy_usual_pairs(measurement, section, next_run) > 0) continue;
        // Formed in the section's buffer and kept only once both values
        // have been read.
        section_outcome stop;
        char* line = copy_pair(measurement, section.reserve(LINE_ROOM), due, high, stop);
        if (line == nullptr) return stop;
        section.advance(line);
    }
}

}  // namespace

void skip_separators(text_input& measurement)
{
    skip_in_stream<separators_end>(measurement, [](const unsigned char*, const unsigned char*) {});
}

bool marker_matches(const char* token, const char* marker, std::int16_t length)
{
    // A token shorter than the marker differs at its terminating zero; the
    // marker holds no zero byte, so stopping at one changes nothing.
    return std::strncmp(token, marker, static_cast<size_t>(length)) == 0;
}

namespace {

section_outcome copy_section_noting(text_input& measurement, text_output& section, size_t s, search_notes& notes,
                                    lines_made_ahead* ahead)
{
    section_outcome outcome = find_marker(measurement, s, notes);
    if (outcome.expected != expectation::nothing) return outcome;
    std::int64_t data_begin = measurement.position();
    section_outcome copied = copy_pairs(measurement, section, ahead);
    copied.data_begin = data_begin;
    copied.swallowed = std::move(outcome.swallowed);
    copied.marker_line = outcome.marker_line;
    return copied;
}

// Zero bytes in every other place, after a byte order mark or without one:
// as a text editor saves "Unicode" text, which no measurement file is. A
// byte order mark before ordinary text is no more than that.
bool looks_like_utf16(std::string_view start)
{
    bool marked = start.substr(0, 2) == "\xff\xfe" || start.substr(0, 2) == "\xfe\xff";
    if (marked) start.remove_prefix(2);
    size_t n = start.size() & ~size_t{1};
    if (n < (marked ? 2 : 4)) return false;
    bool little = true;
    bool big = true;
    for (size_t i = 0; i < n; i += 2) {
        little = little && start[i] != 0 && start[i + 1] == 0;
        big = big && start[i] == 0 && start[i + 1] != 0;
    }
    return little || big;
}

// What the text found where a number was due shows of the fault.
found_kind kind_of_found(const section_outcome& stop)
{
    std::string_view found = stop.found;
    if (stop.at_end || found.empty()) return found_kind::plain;
    size_t high = 0;
    while (high < found.size() && is_beyond_ascii(static_cast<unsigned char>(found[high]))) ++high;
    if (high > 0 && begins_number(found.substr(high))) return found_kind::beyond_ascii_number;
    if (found[0] != ',') return found_kind::plain;
    std::string_view after = found.substr(1);
    if (stop.pair.first.find_first_of(".eE") != std::string::npos && begins_number(after)) {
        return found_kind::comma_parting;
    }
    size_t digits = 0;
    while (digits < after.size() && is_digit(after[digits])) ++digits;
    if (digits == 3 && (after.size() == 3 || after[3] == '.')) return found_kind::comma_grouping;
    return digits > 0 ? found_kind::decimal_comma : found_kind::plain;
}

// What the input holds, where that says more than where the copy stopped.
input_kind kind_of_input(const text_input& measurement, const sections_outcome& outcome, const search_notes& notes)
{
    if (looks_like_utf16(measurement.start())) return input_kind::utf16;
    if (outcome.section != 0 || outcome.stop.expected != expectation::marker || notes.token_seen) {
        return input_kind::text;
    }
    if (measurement.start().empty()) return input_kind::empty;
    return notes.nonzero_seen ? input_kind::no_text : input_kind::zero_bytes;
}

}  // namespace

sections_outcome copy_sections(text_input& measurement, const std::array<text_output*, SECTION_COUNT>& sections,
                               lines_made_ahead* ahead)
{
    sections_outcome outcome;
    search_notes notes;
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        outcome.stop = copy_section_noting(measurement, *sections[i], i, notes, ahead);
        if (outcome.stop.expected != expectation::nothing) {
            outcome.stop.found_is = kind_of_found(outcome.stop);
            outcome.section = i;
            outcome.input = kind_of_input(measurement, outcome, notes);
            break;
        }
        // Written out now, so that where the disk fills up, the section
        // that did not fit is the one that fails first.
        sections[i]->flush();
    }
    return outcome;
}

}  // namespace daqsplit
