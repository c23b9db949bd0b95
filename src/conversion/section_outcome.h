// Where the copy of a section stopped, as data: what the measurement text
// should have held there, where, and what stood there instead, for the
// message that names the fault and its fix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// A marker the search passed by because it was glued to the text before it.
struct glued_marker {
    const char* marker;
    std::int64_t line;
    unsigned char before;  // what stood right before it: a separator or ':'
};

// A token that the marker search passed over and that looks like the marker
// it sought, or like a later section's marker before its turn.
struct near_marker {
    enum class kind : std::uint8_t {
        letter_case,   // the marker but for the case of its letters: "Anode"
        blank_inside,  // the marker with a blank inside: "Cathode N"
        glued_front,   // the marker with text glued in front of it: "#CathodeN"
        too_early,     // the marker, before the marker of a section that must come first
    };
    kind what;
    std::int64_t line;
    std::string text;  // as it stands, as far as a message shows it
    const char* before = nullptr;  // for too_early: the marker it stood before
};

struct section_outcome {
    expectation expected = expectation::nothing;
    bool at_end = false;    // the end of input stood where `expected` was due
    bool ctrl_z = false;    // that end was a byte 26 (Ctrl-Z) on `line`
    std::int64_t line = 0;  // the line of the character that stood there
    // For marker: the first glued marker of this section and, after it, of
    // each later section in turn, where the search would have found them;
    // and the first token of each kind that looks like the marker.
    std::vector<glued_marker> glued;
    std::vector<near_marker> near;
    // What stood where a number was due (as far as a message shows it), or,
    // for blank_after_marker, the number taken into the marker's token.
    std::string found;
    // For blank_after_marker: what followed the marker, and whether more
    // than separators stood between it and the number.
    unsigned char after_marker = 0;
    bool text_between = false;
    // For second_number: the line on which the pair began, and the text of
    // its first number where a ',' followed it.
    std::int64_t pair_line = 0;
    std::string pair_first;
    // The text of a number glued right after the marker, if one was, and
    // what it was glued to (the marker, or the marker and a ':' or '='):
    // that number was not copied.
    std::string glued_number;
    std::string glued_to;
    // The line on which the marker stands.
    std::int64_t marker_line = 0;
    // Where, from the input's first character on, the section's pairs
    // began and the copy stopped: for reading the section again.
    std::int64_t data_begin = 0;
    std::int64_t at = 0;
    // Once the section was read again where it ended with a number short:
    // the one line whose count of numbers differs from that of every other
    // line that holds numbers, with both counts; odd_line 0 where no one
    // line does.
    bool counted = false;
    std::int64_t odd_line = 0;
    std::int64_t odd_count = 0;
    std::int64_t usual_count = 0;
};

}  // namespace daqsplit
