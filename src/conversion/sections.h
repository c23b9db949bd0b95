// The three sections of a measurement file, in the order in which they
// stand in it: the marker that opens each and the prefix of its section
// file. Everything that handles sections goes by this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace daqsplit {

struct section {
    const char* marker;
    std::int16_t length;  // the characters of the marker compared
    const char* prefix;   // section file: prefix + base name + ".txt"
};

inline constexpr section SECTIONS[] = {
    {"ANODE", 5, "and_"},
    {"CathodeN", 8, "caN_"},
    {"CathodeP", 8, "caP_"},
};
inline constexpr size_t SECTION_COUNT = std::size(SECTIONS);

// The character that ends a section.
constexpr char SECTION_END = ':';

constexpr bool markers_compared_whole()
{
    for (const section& s : SECTIONS) {
        if (std::string_view(s.marker).size() != static_cast<size_t>(s.length)) return false;
    }
    return true;
}
static_assert(markers_compared_whole(), "each marker is compared over its own length");

}  // namespace daqsplit
