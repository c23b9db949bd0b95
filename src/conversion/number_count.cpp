#include "conversion/number_count.h"

#include <algorithm>
#include <map>
#include <vector>

#include "conversion/sections.h"
#include "conversion/stream_steps.h"
#include "text_stream/char_class.h"
#include "text_stream/text_input.h"
#include "value_text/value_text.h"

namespace daqsplit {

bool ends_a_number_short(const section_outcome& stop)
{
    // The ':' alone, or glued to what follows it (":x", ":CathodeN").
    return stop.expected == expectation::second_number && !stop.at_end && !stop.found.empty() &&
           stop.found[0] == SECTION_END;
}

void count_numbers_by_line(text_input& again, section_outcome& stop)
{
    skip_to(again, stop.data_begin);
    // The numbers of each line, as the copy read them. Lines are counted as
    // the reading goes: asking the stream would count them again from the
    // start of the block, number after number.
    std::vector<std::pair<std::int64_t, std::int64_t>> lines;
    std::int64_t line = again.line();
    for (;;) {
        for (int c = again.peek(); c != text_input::END && is_section_separator(c); c = again.peek()) {
            line += c == '\n';
            again.take();
        }
        if (again.position() >= stop.at || !again.good()) break;
        double value = 0;
        read_value(again, value);
        if (!again.good()) break;
        if (lines.empty() || lines.back().first != line) lines.push_back({line, 0});
        ++lines.back().second;
    }
    stop.counts.counted = true;
    // One count that only one line has, and one that every other line has.
    std::map<std::int64_t, std::int64_t> how_many;
    for (const auto& line : lines) ++how_many[line.second];
    // Every line the same odd count: columns of three, say, not pairs.
    if (how_many.size() == 1 && lines.size() >= 2 && how_many.begin()->first % 2 == 1) {
        stop.counts.usual_count = how_many.begin()->first;
        return;
    }
    if (how_many.size() != 2) return;
    auto single = how_many.begin();
    auto usual = std::next(single);
    if (single->second != 1) std::swap(single, usual);
    if (single->second != 1 || usual->second < 2) return;
    for (const auto& line : lines) {
        if (line.second != single->first) continue;
        stop.counts.odd_line = line.first;
        stop.counts.odd_count = line.second;
        stop.counts.usual_count = usual->first;
    }
}

}  // namespace daqsplit
