// Windows keeps no record: its lock files go with their process.
#include "replacement/record_store.h"

namespace daqsplit {

struct record_store::folder {};
struct record_store::copy {};

record_store::record_store() = default;

record_store::~record_store() = default;

std::vector<recovery_step> record_store::recover_killed_runs(const std::vector<std::string>&, turn_lock&) { return {}; }

int record_store::keep(const run_record&) { return 0; }

std::vector<left_file> record_store::end() { return {}; }

}  // namespace daqsplit
