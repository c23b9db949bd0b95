// Whole conversions into memory: no crash, no hang; every section line is
// "value,value" CR LF with both values in the printed form; on failure the
// reported line lies within the input; and the input read in blocks of one
// to three bytes gives the same sections and outcome as read whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "conversion/section_copy.h"
#include "printed_form.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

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

struct conversion {
    std::string sections[3];
    section_outcome outcome{expectation::nothing, false, 0};
};

// The three sections, the input delivered in blocks of `piece` bytes.
conversion convert(std::string_view text, size_t piece)
{
    static const char* const markers[] = {"ANODE", "CathodeN", "CathodeP"};
    static const std::int16_t lengths[] = {5, 8, 8};
    conversion result;
    text_input in(text, piece);
    for (int i = 0; i < 3; ++i) {
        text_output out(&result.sections[i]);
        result.outcome = copy_section(in, out, markers[i], lengths[i]);
        out.flush();
        check_section(result.sections[i]);
        if (result.outcome.expected != expectation::nothing) break;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    conversion whole = convert(text, SIZE_MAX);
    const section_outcome& outcome = whole.outcome;
    if (outcome.expected != expectation::nothing && !outcome.at_end &&
        (outcome.line < 1 || outcome.line > line_count(text))) {
        std::abort();
    }
    // Delivered a byte at a time, nothing is held long enough for the
    // shortcuts over held text: the result must be the same.
    conversion bytewise = convert(text, 1 + size % 3);
    for (int i = 0; i < 3; ++i) {
        if (bytewise.sections[i] != whole.sections[i]) std::abort();
    }
    if (bytewise.outcome.expected != outcome.expected || bytewise.outcome.at_end != outcome.at_end ||
        bytewise.outcome.line != outcome.line) {
        std::abort();
    }
    return 0;
}
