// One whole conversion: BASE.prb into its section files, which change only
// when every section was read to its ':' and written out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daqsplit {

struct conversion_result {
    bool succeeded = false;
    // What went wrong, in the order it happened, each as "FILE: reason" or
    // "FILE:LINE: what was expected": the section files are then as they
    // were, or the message says what was left and where.
    std::vector<std::string> problems;
};

conversion_result convert_measurement_file(std::string_view base);

}  // namespace daqsplit
