// The four file names of one conversion, built from a base name.
#pragma once

#include <array>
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

// Where no candidate is there: a measurement file in the base name's
// folder whose name is the base name's with the suffix in another case
// ("Run13.Prb" for "Run13"), as the folder holds it; "" where there is none
// or names have no case.
std::string measurement_in_other_case(std::string_view base);

}  // namespace daqsplit
