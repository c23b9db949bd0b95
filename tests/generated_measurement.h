// Measurement texts of generated pairs, with the section files that the
// literal number rules give for them.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "conversion/sections.h"
#include "random_texts.h"
#include "reference_rules.h"

namespace daqsplit {

// A measurement text of generated pairs, and the section files that the
// literal number rules give for it. With `junk_at`, the last section has
// junk where that pair would stand.
struct generated_measurement {
    std::string text;
    std::array<std::string, SECTION_COUNT> sections;
    std::int64_t junk_line = 0;
};

inline generated_measurement generate(std::mt19937_64& rng, int pairs, int junk_at = -1)
{
    // White space may stand between the values of a pair; any separator
    // between pairs.
    static const char* const within[] = {"\t", "\t", "\t", " ", "  ", "\r\n", "\n", "\r", "\t\r\n"};
    static const char* const between[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", " ", "\r\n\r\n", "\x01\r\n", "\xb0 "};
    generated_measurement g;
    std::int64_t line = 1;
    bool after_cr = false;
    auto put = [&](const std::string& text) {
        g.text += text;
        for (char c : text) {
            // CR LF, a lone CR and a lone LF each end one line.
            if (c == '\r' || (c == '\n' && !after_cr)) ++line;
            after_cr = c == '\r';
        }
    };
    put("Probe station run \r\nTemperature 295.0 K \r\n\r\n");
    for (size_t s = 0; s < SECTION_COUNT; ++s) {
        put(std::string(SECTIONS[s].marker) + " \r\n");
        for (int i = 0; i < pairs; ++i) {
            if (s == 2 && i == junk_at) {
                g.junk_line = line;
                put("x ");
                break;
            }
            auto number = [&] {
                switch (rng() % 8) {
                case 0: return random_number_text(rng);
                case 1:
                case 2: return other_program_number_text(rng);
                default: return daq_number_text(rng);
                }
            };
            std::string first = number();
            std::string second = number();
            g.sections[static_cast<size_t>(s)] +=
                reference::print(reference::read(first)) + "," + reference::print(reference::read(second)) + "\r\n";
            // A value whose sign parts it from the one before may be glued on.
            bool glued = (second[0] == '-' || second[0] == '+') && rng() % 4 == 0;
            put(first + (glued ? "" : within[rng() % std::size(within)]) + second);
            put(between[rng() % std::size(between)]);
        }
        put(": \r\n");
    }
    return g;
}

}  // namespace daqsplit
