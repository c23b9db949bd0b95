// A whole conversion of a text into section texts in memory, for the tests
// and the fuzzers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/section_copy.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {

struct memory_conversion {
    std::array<std::string, SECTION_COUNT> sections;  // as their files would hold them
    sections_outcome outcome;
};

// The input delivered in blocks of `piece` bytes, as a file's reads would.
inline memory_conversion convert_in_memory(std::string_view text, size_t piece = SIZE_MAX)
{
    memory_conversion result;
    text_input in(text, piece);
    std::array<std::unique_ptr<text_output>, SECTION_COUNT> outputs;
    std::array<text_output*, SECTION_COUNT> streams;
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        outputs[i] = std::make_unique<text_output>(&result.sections[i]);
        streams[i] = outputs[i].get();
    }
    result.outcome = copy_sections(in, streams);
    for (auto& output : outputs) output->flush();
    return result;
}

}  // namespace daqsplit
