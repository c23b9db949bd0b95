// Where the system has no leases: the file's state before and after its
// read is all that tells of a writer.
#include "system/read_lease.h"

namespace daqsplit {

read_lease::read_lease(int fd) : fd_(fd) {}

read_lease::~read_lease() {}

bool read_lease::broken() const { return false; }

}  // namespace daqsplit
