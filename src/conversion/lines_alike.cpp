#include "conversion/lines_alike.h"

#include <string>

#include "conversion/sections.h"
#include "conversion/stream_steps.h"
#include "text_stream/char_class.h"
#include "text_stream/text_input.h"

namespace daqsplit {
namespace {

bool starts_number_at(const std::string& line, size_t at)
{
    return at < line.size() && begins_number(std::string_view(line).substr(at));
}

// Whether `line` holds the fault of `kind`.
bool holds(found_kind kind, const std::string& line)
{
    for (size_t i = 1; i < line.size(); ++i) {
        unsigned char before = static_cast<unsigned char>(line[i - 1]);
        switch (kind) {
        case found_kind::semicolon_parting:
            if (line[i - 1] == ';' && starts_number_at(line, i)) return true;
            break;
        case found_kind::beyond_ascii_number:
            if (is_beyond_ascii(before) && starts_number_at(line, i)) return true;
            break;
        default:
            // A comma between digits, or before a number after a blank.
            if (line[i - 1] == ',' && i >= 2 && (is_digit(line[i - 2]) || line[i - 2] == '.') &&
                (is_digit(line[i]) || line[i] == ' ' || line[i] == '\t')) {
                return true;
            }
            break;
        }
    }
    return false;
}

}  // namespace

bool may_stand_on_later_lines(const section_outcome& stop)
{
    switch (stop.found_is) {
    case found_kind::comma_parting:
    case found_kind::comma_grouping:
    case found_kind::comma_either:
    case found_kind::point_grouping:
    case found_kind::decimal_comma:
    case found_kind::semicolon_parting:
    case found_kind::beyond_ascii_number:
        return !stop.at_end;
    default:
        return false;
    }
}

void find_lines_alike(text_input& again, section_outcome& stop)
{
    skip_to(again, stop.at);
    stop.alike.counted = true;
    // The rest of the faulty line first: it is named already.
    std::int64_t line = again.line();
    std::string text;
    int c = again.get();
    // The rest of the word found, then what follows it on its line.
    while (c != text_input::END && c != SECTION_END && !is_section_separator(c)) c = again.get();
    for (; c != text_input::END && c != '\n' && c != SECTION_END; c = again.get()) {
        stop.alike.more_on_line = stop.alike.more_on_line || !is_section_separator(c);
    }
    while (c == '\n') {
        ++line;
        text.clear();
        for (c = again.get(); c != text_input::END && c != '\n' && c != SECTION_END; c = again.get()) {
            text += static_cast<char>(c);
        }
        if (holds(stop.found_is, text)) {
            ++stop.alike.count;
            stop.alike.last = line;
        }
    }
    stop.alike.consecutive = stop.alike.count > 0 && stop.alike.last - stop.line == stop.alike.count;
}

}  // namespace daqsplit
