// A whole conversion of a text into section texts in memory, for the tests
// and the fuzzers: on one thread, or with workers reading ahead.
#pragma once

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/parallel_reading.h"
#include "conversion/section_copy.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {

struct memory_conversion {
    std::array<std::string, SECTION_COUNT> sections;  // as their files would hold them
    copy_result outcome;
    std::int64_t end_line = 0;  // the line on which the reading stopped
};

inline memory_conversion copy_in_memory(text_input& in, lines_made_ahead* ahead)
{
    memory_conversion result;
    std::array<std::unique_ptr<text_output>, SECTION_COUNT> outputs;
    std::array<text_output*, SECTION_COUNT> streams;
    for (size_t i = 0; i < SECTION_COUNT; ++i) {
        outputs[i] = std::make_unique<text_output>(&result.sections[i]);
        streams[i] = outputs[i].get();
    }
    result.outcome = copy_sections(in, streams, ahead);
    result.end_line = in.line();
    for (auto& output : outputs) output->flush();
    return result;
}

// The input delivered in blocks of `piece` bytes, as a file's reads would.
inline memory_conversion convert_in_memory(std::string_view text, size_t piece = SIZE_MAX)
{
    text_input in(text, piece);
    return copy_in_memory(in, nullptr);
}

// The same read in chunks of `chunk_size` bytes by `workers` threads.
inline memory_conversion convert_in_parallel(std::string_view text, unsigned workers, size_t chunk_size,
                                             size_t piece = SIZE_MAX)
{
    parallel_reader reader(text, piece, parallel_settings{workers, chunk_size});
    if (!reader.start()) std::abort();
    text_input in(reader);
    return copy_in_memory(in, &reader);
}

// Whether two conversions gave the same sections and stopped alike, in
// every part of where they stopped.
inline bool same_conversion(const memory_conversion& a, const memory_conversion& b)
{
    return a.sections == b.sections && a.end_line == b.end_line && a.outcome.section == b.outcome.section &&
           a.outcome.input == b.outcome.input && a.outcome.stop == b.outcome.stop;
}

}  // namespace daqsplit
