// The four file names of one conversion, built from a base name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/sections.h"

namespace daqsplit {

struct file_names {
    std::string measurement;                          // base + ".prb"
    std::array<std::string, SECTION_COUNT> sections;  // in the order of SECTIONS
};

// A prefix goes in front of the file-name part of the base name:
// "data/run7" gives "data/and_run7.txt" (on Windows "data\run7" too).
file_names make_file_names(std::string_view base);

// The names a base name as users give it may stand for, in the order they
// are tried: BASE.prb; BASE.PRB, as measurement files copied from the lab
// PCs are often named, where file names have case; and BASE itself when it
// ends in that suffix (a file dragged onto the program, a name typed with
// its suffix in any case), the base name then being BASE without it. The
// section files always follow the base name.
std::vector<file_names> candidate_names(std::string_view base);

// The measurement file a message names where no candidate is there: BASE
// as given where it ends in the suffix, else BASE.prb.
std::string missing_measurement_name(std::string_view base);

// Where no candidate is there: a file in the base name's folder that is
// likely the one meant, as the folder holds its name, and how it differs.
struct nearby_file {
    enum class kind : std::uint8_t {
        none,
        suffix_case,  // the suffix in another case: "Run13.Prb" for "Run13"
        name_case,    // the name in another case, base included: "RUN9.PRB" for "run9"
        text_suffix,  // ".txt" after the suffix, as Notepad saves: "nb.prb.txt" for "nb"
    };
    std::string name;
    kind differs = kind::none;
};
nearby_file nearby_measurement(std::string_view base);

}  // namespace daqsplit
