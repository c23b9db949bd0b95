// The search for a section's marker: tokens passed over up to one that
// begins with it, and, where none does or its token takes in a number,
// what the search saw on the way that names the fault: markers glued to
// the text before them, tokens that look like the marker, markers out of
// their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/section_outcome.h"
#include "conversion/sections.h"

namespace daqsplit {

class text_input;

// A token is at most TOKEN_SIZE - 1 characters; a blank ends it.
constexpr int TOKEN_SIZE = 100;

// Whether the first `length` bytes of `token` and `marker` are equal.
bool marker_matches(const char* token, const char* marker, std::int16_t length);

// What the marker searches of one conversion learn on the way, for the
// messages where one fails.
struct search_notes {
    bool token_seen = false;
    bool nonzero_seen = false;  // a separator other than a zero byte
    // Each section's marker where it stood before an earlier one's.
    near_marker early[SECTION_COUNT] = {};
    bool early_seen[SECTION_COUNT] = {};
    // The bytes above 127 that end the token of the marker just found,
    // where the token was cut at its last character: they stand right
    // before what follows the cut, as separators' would.
    std::string high_at_cut;
};

// Passes tokens over up to the one that begins with the marker of section
// `s`. Fails where none does, or where the marker's token took in a number;
// else notes a number glued right after the marker.
section_outcome find_marker(text_input& measurement, size_t s, search_notes& notes);

// Once the marker of section `s` was not found, `again` reading the input
// anew from its start: adds to `stop` the words near each later section's
// marker from where the search began on, so that one message names every
// marker to mend. Off the copy's way: only a refused file is read again.
void note_later_near_markers(text_input& again, size_t s, section_outcome& stop);

}  // namespace daqsplit
