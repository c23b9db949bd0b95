#include "conversion/marker_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "conversion/stream_steps.h"
#include "text_stream/char_class.h"
#include "text_stream/text_input.h"
#include "text_stream/text_mode.h"

namespace daqsplit {
namespace {

// Separators: codes 0 to 32 and 128 to 255. Takes them; the character that
// stops the skip stays unread.
inline void skip_separators(text_input& measurement)
{
    skip_in_stream<separators_end>(measurement, [](const unsigned char*, const unsigned char*) {});
}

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

// Whether a number begins at `p` of `token`. `after_cut` holds what follows
// a cut token, as far as it tells.
bool starts_number(std::string_view token, size_t p, std::string_view after_cut)
{
    return begins_number([&](size_t i) {
        size_t at = p + i;
        if (at < token.size()) return static_cast<int>(static_cast<unsigned char>(token[at]));
        at -= token.size();
        return at < after_cut.size() ? static_cast<int>(static_cast<unsigned char>(after_cut[at])) : text_input::END;
    });
}

// Where, in a token that begins with a marker of `length` characters, a
// number begins after one or more separators: the token took them in
// because no blank stood there, and the number would be lost. npos when no
// number begins so; a number that begins right after the cut is data.
size_t number_swallowed_at(std::string_view token, size_t length, std::string_view after_cut)
{
    for (size_t p = length; p + 1 < token.size(); ++p) {
        if (is_separator(static_cast<unsigned char>(token[p])) &&
            !is_separator(static_cast<unsigned char>(token[p + 1])) && starts_number(token, p + 1, after_cut)) {
            return p + 1;
        }
    }
    return std::string_view::npos;
}

// The characters of a number's text.
bool in_number_text(int c) { return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

// The text of the number that begins at `at`, as far as the token holds it.
std::string text_of_number(std::string_view token, size_t at)
{
    size_t end = at;
    while (end < token.size() && end - at < NUMBER_SHOWN && in_number_text(static_cast<unsigned char>(token[end]))) {
        ++end;
    }
    return std::string(token.substr(at, end - at));
}

// What follows a token cut after a marker that tells whether a number
// began at its end: the next character, and where the token ends in a sign
// after a separator and a point comes next, the point, taken as the reading
// of the section's first number would take it, and the character after it.
std::string read_after_cut(text_input& measurement, std::string_view token)
{
    std::string after;
    int next = measurement.peek();
    if (next == text_input::END) return after;
    after += static_cast<char>(next);
    size_t n = token.size();
    bool sign_after_separator = (token[n - 1] == '-' || token[n - 1] == '+') &&
                                is_separator(static_cast<unsigned char>(token[n - 2]));
    if (next != '.' || !sign_after_separator) return after;
    measurement.keep_from_here(NUMBER_SHOWN + 1);
    measurement.take();
    next = measurement.peek();
    if (next != text_input::END) after += static_cast<char>(next);
    return after;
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

    // `token` began at `token_at`, as text_input::position() counts.
    void look_at(std::string_view token, const text_input& measurement, std::int64_t token_at)
    {
        for (size_t from = 0; next_ < count_;) {
            std::string_view marker = sequence_[next_];
            size_t at = find(token, marker, from);
            if (at == std::string_view::npos) return;
            // A later marker that begins a token is found as it stands.
            if (at > 0) {
                found_.push_back({sequence_[next_], line_in_token(measurement, token, at),
                                  static_cast<unsigned char>(token[at - 1]),
                                  token_at + static_cast<std::int64_t>(at)});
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

    // What was noted, once the search met the end of input.
    std::vector<near_marker> found(const text_input& measurement)
    {
        // A word that began the marker and ended the last token is a
        // misspelling if anything.
        if (!previous_.empty()) maybe_misspelt(previous_, [&] { return measurement.line() - skipped_line_feeds_; });
        return std::move(found_);
    }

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
        bool miscased = word.size() >= marker_.size() && word.substr(0, marker_.size()) != marker_ &&
                        same_but_case(word.substr(0, marker_.size()), marker_);
        if (!noted(near_marker::kind::letter_case) && miscased) note(near_marker::kind::letter_case, line(), word);
        // A word that begins the marker and ends the token may go on after
        // a blank in the next; that token tells.
        bool may_go_on = end == token.size() && !word.empty() && word.size() < marker_.size() &&
                         marker_.substr(0, word.size()) == word;
        // A word in another case is named for that alone; what glues to a
        // marker ends a misspelt one too ("ANOE=").
        if (!may_go_on && !miscased && word.find(marker_) == std::string_view::npos) {
            maybe_misspelt(word.substr(0, word.find('=')), line);
        }
        size_t at = noted(near_marker::kind::glued_front) ? std::string_view::npos : word.find(marker_);
        if (at != std::string_view::npos && at > 0) note(near_marker::kind::glued_front, line(), word);
        // A word that begins the marker, ended by a blank, and the next
        // token's first word goes on with the rest of it; it stood the
        // line feeds skipped since before this token's line.
        if (begin == 0 && !previous_.empty()) {
            std::string_view rest = marker_.substr(previous_.size());
            if (word.substr(0, rest.size()) != rest) {
                // Another section's marker with a blank inside ("Cathode P"
                // where CathodeN is sought) is no misspelling of this one.
                if (!begins_with_a_marker(previous_ + std::string(word))) {
                    maybe_misspelt(previous_, [&] { return line() - skipped_line_feeds_; });
                }
            } else if (!noted(near_marker::kind::blank_inside)) {
                note(near_marker::kind::blank_inside, line() - skipped_line_feeds_,
                     previous_ + " " + std::string(rest));
            }
        }
        if (end == token.size()) {
            previous_.clear();
            skipped_line_feeds_ = 0;
            if (may_go_on) previous_ = word;
        }
    }

public:
    // Whether the line feeds skipped before the next token are wanted, and
    // how many there were.
    bool counts_line_feeds() const { return !previous_.empty(); }
    void skipped(std::int64_t line_feeds) { skipped_line_feeds_ += line_feeds; }

private:

    // Whether `word` is the marker with one letter missing, one extra, one
    // changed or two neighbours swapped, each letter as it is cased.
    bool one_edit_away(std::string_view word) const
    {
        std::string_view m = marker_;
        if (word.size() + 1 < m.size() || word.size() > m.size() + 1 || word == m) return false;
        size_t front = 0;
        while (front < word.size() && front < m.size() && word[front] == m[front]) ++front;
        size_t back = 0;
        while (back < word.size() - front && back < m.size() - front &&
               word[word.size() - 1 - back] == m[m.size() - 1 - back]) {
            ++back;
        }
        // What differs between the equal front and back.
        size_t in_word = word.size() - front - back;
        size_t in_marker = m.size() - front - back;
        if (in_word + in_marker <= 2 && (in_word == 1 || in_marker == 1)) return true;
        return in_word == 2 && in_marker == 2 && word[front] == m[front + 1] && word[front + 1] == m[front];
    }

    // The first misspelling of the marker, though not another section's;
    // `line()` gives its line, worked out only where it is noted.
    template <class Line>
    void maybe_misspelt(std::string_view word, Line line)
    {
        if (!noted(near_marker::kind::misspelt) && one_edit_away(word) && !begins_with_a_marker(word)) {
            note(near_marker::kind::misspelt, line(), word);
        }
    }

    static bool begins_with_a_marker(std::string_view word)
    {
        return std::any_of(std::begin(SECTIONS), std::end(SECTIONS),
                           [&](const section& s) { return word.substr(0, s.length) == s.marker; });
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
    bool noted_[near_marker::KINDS] = {};
    std::vector<near_marker> found_;
};

// Takes separators, noting whether any is no zero byte while no token has
// been seen (a file of zero bytes is named for what it is), and the line
// feeds among them where `near` wants them.
void skip_separators_noting(text_input& measurement, search_notes& notes, std::vector<near_markers>& nears)
{
    bool zeros = !notes.token_seen && !notes.nonzero_seen;
    auto counting = [](const near_markers& near) { return near.counts_line_feeds(); };
    if (!zeros && std::none_of(nears.begin(), nears.end(), counting)) return skip_separators(measurement);
    skip_in_stream<separators_end>(measurement, [&](const unsigned char* begin, const unsigned char* next) {
        notes.nonzero_seen = notes.nonzero_seen || std::any_of(begin, next, [](unsigned char c) { return c != 0; });
        for (near_markers& near : nears) {
            if (near.counts_line_feeds()) near.skipped(count_line_feeds(begin, next));
        }
    });
}

}  // namespace

bool marker_matches(const char* token, const char* marker, std::int16_t length)
{
    // A token shorter than the marker differs at its terminating zero; the
    // marker holds no zero byte, so stopping at one changes nothing.
    return std::strncmp(token, marker, static_cast<size_t>(length)) == 0;
}

section_outcome find_marker(text_input& measurement, size_t s, search_notes& notes)
{
    const char* marker = SECTIONS[s].marker;
    std::int16_t length = SECTIONS[s].length;
    char token[TOKEN_SIZE];
    glued_markers glued(marker);
    std::vector<near_markers> nears{near_markers(marker)};
    near_markers& near = nears.front();
    for (;;) {
        skip_separators_noting(measurement, notes, nears);
        if (measurement.peek() == text_input::END) {
            measurement.mark_ended();
            section_outcome outcome = stopped(measurement, expectation::marker);
            outcome.markers.glued = glued.found();
            outcome.markers.near = near.found(measurement);
            // A misspelt marker after the sections before it is the likelier
            // fault than its name standing early, in a header say.
            bool misspelt = std::any_of(outcome.markers.near.begin(), outcome.markers.near.end(),
                                        [](const near_marker& n) { return n.what == near_marker::kind::misspelt; });
            if (notes.early_seen[s] && !misspelt) outcome.markers.near.push_back(notes.early[s]);
            return outcome;
        }
        std::int64_t token_at = measurement.position();
        token_text read = read_token(measurement, token);
        notes.token_seen = true;
        if (!marker_matches(token, marker, length)) {
            glued.look_at(read.text, measurement, token_at);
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
        std::string after_cut = read.cut ? read_after_cut(measurement, read.text) : std::string();
        notes.high_at_cut.clear();
        if (read.cut && after_cut.size() <= 1) {
            size_t high = read.text.size();
            while (high > after && read.text.size() - high < MAX_CHARACTER_BYTES &&
                   is_beyond_ascii(static_cast<unsigned char>(read.text[high - 1]))) {
                --high;
            }
            notes.high_at_cut.assign(read.text.substr(high));
        }
        section_outcome outcome;
        outcome.marker_line = line_in_token(measurement, read.text, 0);
        outcome.marker_cut = read.cut;
        // A number glued on, straight or behind a ':' or '=' as in
        // "ANODE:1.5", is not copied.
        size_t glued_at = after;
        if (after < read.text.size() && (read.text[after] == SECTION_END || read.text[after] == '=')) ++glued_at;
        if (starts_number(read.text, glued_at, after_cut)) {
            outcome.swallowed.glued = text_of_number(read.text, glued_at);
            outcome.swallowed.glued_to = std::string(read.text.substr(0, glued_at));
        }
        size_t lost = number_swallowed_at(read.text, after, after_cut);
        if (lost == std::string_view::npos && after_cut.size() > 1) {
            // The point taken after the cut began no number: the section's
            // first number fails there, as it would have, point and all.
            measurement.mark_failed();
            outcome = stopped(measurement, expectation::first_number);
            outcome.found = measurement.kept_word();
            return outcome;
        }
        if (lost != std::string_view::npos) {
            outcome.expected = expectation::blank_after_marker;
            outcome.line = line_in_token(measurement, read.text, lost);
            outcome.swallowed.after_marker = static_cast<unsigned char>(token[length]);
            std::string_view between = read.text.substr(after, lost - after);
            outcome.swallowed.text_between = !std::all_of(between.begin(), between.end(), [](char c) {
                return is_separator(static_cast<unsigned char>(c));
            });
            // Where the message asks for the blank.
            size_t blank = !outcome.swallowed.text_between ? after
                           : !outcome.swallowed.glued.empty() ? outcome.swallowed.glued_to.size()
                                                              : lost;
            outcome.swallowed.blank_at = token_at + static_cast<std::int64_t>(blank);
            outcome.found = text_of_number(read.text, lost);
            // A number cut with the token is shown whole; the refused
            // file is read no further.
            if (read.cut && lost + outcome.found.size() == read.text.size()) {
                if (after_cut.size() > 1) outcome.found += '.';
                for (int c = measurement.peek(); outcome.found.size() < NUMBER_SHOWN && in_number_text(c);
                     c = measurement.peek()) {
                    outcome.found += static_cast<char>(c);
                    measurement.take();
                }
            }
        }
        return outcome;
    }
}

void note_later_near_markers(text_input& again, size_t s, section_outcome& stop)
{
    skip_to(again, stop.search_begin);
    std::vector<near_markers> nears;
    for (size_t later = s + 1; later < SECTION_COUNT; ++later) nears.emplace_back(SECTIONS[later].marker);
    if (nears.empty()) return;
    search_notes notes;
    char token[TOKEN_SIZE];
    for (;;) {
        skip_separators_noting(again, notes, nears);
        if (again.peek() == text_input::END) break;
        token_text read = read_token(again, token);
        for (near_markers& near : nears) near.look_at(read.text, again);
    }
    for (size_t later = 0; later < nears.size(); ++later) {
        for (near_marker& n : nears[later].found(again)) {
            n.marker = SECTIONS[s + 1 + later].marker;
            stop.markers.near.push_back(std::move(n));
        }
    }
}

}  // namespace daqsplit
