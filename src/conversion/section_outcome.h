// Where the copy of a section stopped, as data: what the measurement text
// should have held there, where, and what stood there instead, for the
// message that names the fault and its fix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace daqsplit {

// What stood where a number was due is kept with at most this many
// characters, and one more where there were more.
constexpr size_t NUMBER_SHOWN = 20;

// What the measurement text should have held where a section copy stopped.
enum class expectation : std::uint8_t {
    nothing,        // the section was copied to its ':'
    marker,         // a token beginning with the section marker
    first_number,   // the first number of the section
    second_number,  // the second number of a pair
    pair_or_end,    // another pair, or the ':' that ends the section
    blank_after_marker,  // a blank in the marker's token, which instead took in a number
    no_zero_byte,   // anything but the zero byte that stood in the section
};

// What the text that stood where a number was due shows of the fault,
// where it shows more than itself.
enum class found_kind : std::uint8_t {
    nothing_more,  // the text itself is all it says
    // A character beyond ASCII right before a number: a minus sign or a
    // blank pasted from a document.
    beyond_ascii_number,
    comma_parting,   // a comma parting two numbers, the first with a point or an exponent ("-1.5,2.3e-9")
    comma_grouping,  // commas grouping digits by three up to a point or the word's end ("1,000.5", "1,000,000")
    // One group of three digits after a comma, behind one to three digits
    // that begin with no zero: a digit group or a decimal comma ("-1,500").
    comma_either,
    // A point that may group digits by three, then a comma and digits:
    // the comma the decimal mark, or parting two numbers ("-1.500,0").
    point_grouping,
    semicolon_parting,  // a semicolon parting two numbers ("0.5;2.5")
    decimal_comma,   // a comma between digits otherwise ("0,5")
    // A character beyond ASCII and letters where a number was due: a unit
    // with a prefix such as µ ("µA").
    unit,
    special_value,  // a text for infinity or not-a-number ("inf", "-Infinity", "nan", "1.#INF")
    hexadecimal,    // the "x" of a hexadecimal number after its "0" ("0x1p-3")
    power_of_ten,   // a power of ten written out ("1.5×10^-9", "1.5*10^-9")
    full_width_digit,  // a digit of a font's full width ("２")
};

// A marker the search passed by because it was glued to the text before it.
struct glued_marker {
    const char* marker;
    std::int64_t line;
    unsigned char before;  // what stood right before it: a separator or ':'
    std::int64_t at;       // where it begins, from the input's first character on

    bool operator==(const glued_marker& o) const
    {
        return std::string_view(marker) == o.marker && line == o.line && before == o.before && at == o.at;
    }
};

// A token that the marker search passed over and that looks like the marker
// it sought, or like a later section's marker before its turn.
struct near_marker {
    enum class kind : std::uint8_t {
        letter_case,   // the marker but for the case of its letters: "Anode"
        blank_inside,  // the marker with a blank inside: "Cathode N"
        glued_front,   // the marker with text glued in front of it: "#CathodeN"
        too_early,     // the marker, before the marker of a section that must come first
        misspelt,      // the marker with one letter missing, extra, changed or swapped: "CathodN"
    };
    // Kept last above, so that this counts them.
    static constexpr size_t KINDS = static_cast<size_t>(kind::misspelt) + 1;
    kind what;
    std::int64_t line;
    std::string text;  // as it stands, as far as a message shows it
    const char* before = nullptr;  // for too_early: the marker it stood before
    // The later section's marker that it is near; none where it is near
    // the marker sought.
    const char* marker = nullptr;

    bool operator==(const near_marker& o) const
    {
        auto named = [](const char* m) { return std::string_view(m != nullptr ? m : ""); };
        return what == o.what && line == o.line && text == o.text && named(before) == named(o.before) &&
               named(marker) == named(o.marker);
    }
};

// For marker: the first glued marker of this section and, after it, of
// each later section in turn, where the search would have found them; and
// the first token of each kind that looks like the marker.
struct marker_notes {
    std::vector<glued_marker> glued;
    std::vector<near_marker> near;

    bool operator==(const marker_notes& o) const { return glued == o.glued && near == o.near; }
};

// A number that the marker's token took in, and that was not copied: for
// blank_after_marker (the number is the outcome's `found`), what followed
// the marker and whether more than separators stood between it and the
// number; and a number glued right after the marker, with what it was
// glued to (the marker, or the marker and a ':' or '=').
struct swallowed_number {
    unsigned char after_marker = 0;
    bool text_between = false;
    std::string glued;
    std::string glued_to;
    std::int64_t blank_at = 0;  // for blank_after_marker: where the blank belongs, as `at` counts

    bool operator==(const swallowed_number& o) const
    {
        return std::tie(after_marker, text_between, glued, glued_to, blank_at) ==
               std::tie(o.after_marker, o.text_between, o.glued, o.glued_to, o.blank_at);
    }
};

// A place of the input that needs a blank beside a marker, as the input
// read again with the blanks found before it shows: at the end of `line`,
// or on it before or after `text` (a marker, a marker and its ':', or the
// number a marker's token took in).
struct missing_blank {
    enum class place : std::uint8_t { line_end, before, after };
    place where;
    std::int64_t line;
    std::string text;

    bool operator==(const missing_blank& o) const
    {
        return where == o.where && line == o.line && text == o.text;
    }
};

// For second_number: the line on which the pair began, and the text of its
// first number where a ',' followed it.
struct pair_notes {
    std::int64_t line = 0;
    std::string first;

    bool operator==(const pair_notes& o) const { return line == o.line && first == o.first; }
};

// Once the section was read again where it ended with a number short: the
// one line whose count of numbers differs from that of every other line
// that holds numbers, with both counts; odd_line 0 where no one line does,
// and then usual_count the odd count that every line holds, where they all
// hold one.
struct line_counts {
    bool counted = false;
    std::int64_t odd_line = 0;
    std::int64_t odd_count = 0;
    std::int64_t usual_count = 0;

    bool operator==(const line_counts& o) const
    {
        return std::tie(counted, odd_line, odd_count, usual_count) ==
               std::tie(o.counted, o.odd_line, o.odd_count, o.usual_count);
    }
};

// Once the section was read again where its fault may stand on every line:
// how many of the lines after the fault's, to the section's end, hold it
// too, the last of them, and whether they follow it without a gap.
struct lines_alike {
    bool counted = false;  // the section was read again for it
    std::int64_t count = 0;
    std::int64_t last = 0;
    bool consecutive = false;
    // More than separators followed the fault on its own line: the file
    // parts its numbers with blanks or tabs, as comma-separated values do not.
    bool more_on_line = false;

    bool operator==(const lines_alike& o) const
    {
        return counted == o.counted && count == o.count && last == o.last && consecutive == o.consecutive &&
               more_on_line == o.more_on_line;
    }
};

struct section_outcome {
    expectation expected = expectation::nothing;
    bool at_end = false;    // the end of input stood where `expected` was due
    bool ctrl_z = false;    // that end was a byte 26 (Ctrl-Z) on `line`
    std::int64_t line = 0;  // the line of the character that stood there
    // What stood where a number was due (as far as a message shows it), or,
    // for blank_after_marker, the number taken into the marker's token.
    std::string found;
    found_kind found_is = found_kind::nothing_more;
    marker_notes markers;
    swallowed_number swallowed;
    pair_notes pair;
    // The line on which the marker stands, and whether its token was cut
    // after its last character, so that the section's data began there.
    std::int64_t marker_line = 0;
    bool marker_cut = false;
    // Where, from the input's first character on, the search for the marker
    // began, the section's pairs began and the copy stopped: for reading the
    // input again.
    std::int64_t search_begin = 0;
    std::int64_t data_begin = 0;
    std::int64_t at = 0;
    line_counts counts;
    lines_alike alike;
    // Where a blank beside a marker was missing: every place of the input
    // that needs one, where there are more than this outcome names.
    std::vector<missing_blank> blanks;

    // Every part: what the one thread and the workers must agree on.
    bool operator==(const section_outcome& o) const
    {
        return std::tie(expected, at_end, ctrl_z, line, found, found_is, markers, swallowed, pair, marker_line,
                        marker_cut, search_begin, data_begin, at, counts, alike, blanks) ==
               std::tie(o.expected, o.at_end, o.ctrl_z, o.line, o.found, o.found_is, o.markers, o.swallowed, o.pair,
                        o.marker_line, o.marker_cut, o.search_begin, o.data_begin, o.at, o.counts, o.alike,
                        o.blanks);
    }
};

}  // namespace daqsplit
