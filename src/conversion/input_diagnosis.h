// What a measurement file that failed holds, where that says more than
// where the copy stopped: a file that is no text of the kind, and what the
// text found where a number was due shows of the fault.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/section_outcome.h"

namespace daqsplit {

struct search_notes;

enum class input_kind : std::uint8_t {
    text,
    utf16,       // UTF-16 text, as an editor saves "Unicode"
    empty,       // nothing at all
    no_text,     // nothing but separators
    zero_bytes,  // nothing but zero bytes, as a crash leaves a file
};

// The input whose first characters are `start`, whose copy stopped in
// section `section` as `stop` says, after marker searches that noted
// `notes`.
input_kind kind_of_input(std::string_view start, size_t section, const section_outcome& stop,
                         const search_notes& notes);

found_kind kind_of_found(const section_outcome& stop);

}  // namespace daqsplit
