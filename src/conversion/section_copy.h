// Copying the sections of a measurement file into their section files.
//
// Ahead of a section the text is passed over token by token (a token ends at
// a blank or after 99 characters) until a token begins with the section
// marker. Then value pairs follow, each written as one line "first,second"
// CR LF once both are read, until a ':' stands where the next pair would
// begin.
// The ':' stays unread, so the next section's search begins there.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "conversion/sections.h"

namespace daqsplit {

class text_input;
class text_output;

constexpr int TOKEN_SIZE = 100;

// What the measurement text should have held where a section copy stopped.
enum class expectation : std::uint8_t {
    nothing,        // the section was copied to its ':'
    marker,         // a token beginning with the section marker
    first_number,   // the first number of the section
    second_number,  // the second number of a pair
    pair_or_end,    // another pair, or the ':' that ends the section
    blank_after_marker,  // a blank after the marker, which instead took in a number
};

struct section_outcome {
    expectation expected = expectation::nothing;
    bool at_end = false;    // the end of input stood where `expected` was due
    std::int64_t line = 0;  // otherwise, the line of the character that stood there
    // A marker's text glued to an earlier token, where the search passed it
    // by: its line, or 0.
    std::int64_t glued_line = 0;
    // What stood where a number was due (as far as a message shows it), or,
    // for blank_after_marker, the number taken into the marker's token.
    std::string found;
    // For blank_after_marker: what followed the marker.
    unsigned char after_marker = 0;
    // For second_number: the line on which the pair began.
    std::int64_t pair_line = 0;
};

// Separators: codes 0 to 32 and 128 to 255. Takes them; the character that
// stops the skip stays unread.
void skip_separators(text_input& measurement);

// Whether the first `length` bytes of `token` and `marker` are equal.
bool marker_matches(const char* token, const char* marker, std::int16_t length);

section_outcome copy_section(text_input& measurement, text_output& section, const char* marker,
                             std::int16_t length);

// Where copying the sections of a measurement file stopped.
struct sections_outcome {
    size_t section = SECTION_COUNT;  // the one that failed; SECTION_COUNT when all were copied
    section_outcome stop;

    bool copied() const { return section == SECTION_COUNT; }
};

// Copies every section of SECTIONS, in order, each into its own output,
// up to the first that fails.
sections_outcome copy_sections(text_input& measurement, const std::array<text_output*, SECTION_COUNT>& sections);

// What the measurement text should have held where the copy of the section
// opened by `marker` stopped: "expected a number in the ANODE section", and
// so on.
std::string describe_stop(const section_outcome& stop, const char* marker);

}  // namespace daqsplit
