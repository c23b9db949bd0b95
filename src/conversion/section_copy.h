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

#include "conversion/input_diagnosis.h"
#include "conversion/section_outcome.h"
#include "conversion/sections.h"

namespace daqsplit {

class lines_made_ahead;
class text_input;
class text_output;

// Where copying the sections of a measurement file stopped.
struct copy_result {
    size_t section = SECTION_COUNT;  // the one that failed; SECTION_COUNT when all were copied
    section_outcome stop;
    input_kind input = input_kind::text;

    bool copied() const { return section == SECTION_COUNT; }
};

// Copies every section of SECTIONS, in order, each into its own output,
// up to the first that fails; each output is flushed once its section is
// complete.
copy_result copy_sections(text_input& measurement, const std::array<text_output*, SECTION_COUNT>& sections,
                               lines_made_ahead* ahead = nullptr);

}  // namespace daqsplit
