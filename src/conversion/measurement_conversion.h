// One whole conversion: BASE.prb into its section files, which change only
// when every section was read to its ':' and written out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/parallel_reading.h"
#include "conversion/problem.h"

namespace daqsplit {

struct conversion_result {
    bool succeeded = false;
    // What went wrong, in the order it happened: the section files are then
    // as they were, or a problem says what was left and where.
    std::vector<problem> problems;
    // What the conversion did besides, to be told but no failure: what
    // earlier runs that were ended left behind, cleaned up, and after a
    // success what could not be removed.
    std::vector<problem> notices;
};

// How a conversion may use threads.
struct conversion_settings {
    parallel_settings threads{0};    // no workers: one thread only; chunk_size 0: sized to the file
    std::int64_t parallel_from = 0;  // a regular file at least this large uses them
    // Called once where another conversion of the same section files has
    // the turn for more than a moment, with the measurement file's name.
    std::function<void(const std::string&)> waiting_for_turn;
};

// Below this size threads cost more than they save; set by the build, so
// that the tests find the same figure.
inline constexpr std::int64_t PARALLEL_FROM = DAQSPLIT_PARALLEL_FROM;

// The CPUs the process may run on, at most 8, as workers, for files large
// enough that threads pay; one CPU means one thread.
conversion_settings default_conversion_settings();

conversion_result convert_measurement_file(std::string_view base,
                                           const conversion_settings& settings = default_conversion_settings());

}  // namespace daqsplit
