// The four file names of one conversion, built from a base name.
#pragma once

#include <string>
#include <string_view>

namespace daqsplit {

// base + ".prb", and the three section files "and_", "caN_" and "caP_" +
// base + ".txt". A prefix goes in front of the file-name part of the base
// name: "data/run7" gives "data/and_run7.txt" (on Windows "data\run7" too).
void make_file_names(std::string_view base, std::string& measurement, std::string& anode,
                     std::string& cathode_n, std::string& cathode_p);

void make_input_name(std::string_view base, std::string_view extension, std::string& name);

void make_output_name(std::string_view base, std::string_view prefix, std::string& name);

}  // namespace daqsplit
