#include "system/signal_cleanup.h"

#include <atomic>
#include <cerrno>

#include "system/sys_io.h"

namespace daqsplit {
namespace {

// A conversion stages three files at a time; room for more, and a failure
// rather than a file left behind when even that is not enough.
constexpr int REMOVABLE_MAX = 16;
// Lock-free, so the handler may read them whenever it runs.
std::atomic<const char*> removable[REMOVABLE_MAX];
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

int keep_removable(const char* path)
{
    signals_deferred deferred;
    for (std::atomic<const char*>& slot : removable) {
        if (slot.load() == nullptr) {
            slot.store(path);
            return 0;
        }
    }
    return EMFILE;
}

void forget_removable(const char* path)
{
    signals_deferred deferred;
    for (std::atomic<const char*>& slot : removable) {
        if (slot.load() == path) slot.store(nullptr);
    }
}

void remove_removable_files()
{
    for (std::atomic<const char*>& slot : removable) {
        // The system's own call, whatever table a test has put in force.
        if (const char* path = slot.load()) real_sys_io().unlink(path);
    }
}

}  // namespace daqsplit
