// Whole conversions into memory: no crash, no hang; every section line is
// "value,value" CR LF with both values in the printed form; on failure the
// reported line lies within the input; and the input read in blocks of one
// to three bytes, or by workers in small chunks, gives the same sections
// and outcome as read whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_conversion.h"
#include "printed_form.h"

namespace {

using namespace daqsplit;

void check_section(const std::string& section)
{
    size_t start = 0;
    while (start < section.size()) {
        size_t end = section.find("\r\n", start);
        if (end == std::string::npos) std::abort();
        std::string_view line(section.data() + start, end - start);
        size_t comma = line.find(',');
        if (comma == std::string_view::npos) std::abort();
        if (!is_printed_form(line.substr(0, comma)) || !is_printed_form(line.substr(comma + 1))) std::abort();
        start = end + 2;
    }
}

// Lines as text mode reads them: CR LF, a lone CR and LF each end one.
long line_count(std::string_view text)
{
    text = text.substr(0, text.find('\x1a'));
    long lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    }
    return lines;
}

// The sections, each checked, the input delivered in blocks of `piece` bytes.
memory_conversion convert(std::string_view text, size_t piece)
{
    memory_conversion result = convert_in_memory(text, piece);
    for (const std::string& section : result.sections) check_section(section);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    memory_conversion whole = convert(text, SIZE_MAX);
    const section_outcome& outcome = whole.outcome.stop;
    if (outcome.expected != expectation::nothing && !outcome.at_end &&
        (outcome.line < 1 || outcome.line > line_count(text))) {
        std::abort();
    }
    // Delivered a byte at a time, nothing is held long enough for the
    // shortcuts over held text: the result must be the same.
    memory_conversion bytewise = convert(text, 1 + size % 3);
    if (!same_conversion(bytewise, whole)) std::abort();
    // Read ahead by workers in chunks of one to seven bytes, the same again.
    if (!same_conversion(convert_in_parallel(text, 2, 1 + size % 7), whole)) std::abort();
    return 0;
}
