// Whole conversions into memory: no crash, no hang; on success every
// section line is "value,value" CR LF with both values in the printed form;
// on failure the reported line lies within the input.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const char* const markers[] = {"ANODE", "CathodeN", "CathodeP"};
    static const std::int16_t lengths[] = {5, 8, 8};
    std::string_view text(reinterpret_cast<const char*>(data), size);
    text_input in(text, 1 + size % 13);
    for (int i = 0; i < 3; ++i) {
        std::string section;
        text_output out(&section);
        section_outcome outcome = copy_section(in, out, markers[i], lengths[i]);
        out.flush();
        check_section(section);
        if (outcome.expected != expectation::nothing) {
            if (!outcome.at_end && (outcome.line < 1 || outcome.line > line_count(text))) std::abort();
            return 0;
        }
    }
    return 0;
}
