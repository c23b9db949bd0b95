// Included first into GoogleTest and the tests by the Windows builds: the
// Win32-thread compilers have no std::mutex, which GoogleTest's own
// Notification needs. It is used only by GoogleTest's tests of its
// threading, which these tests never run; a flag serves.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { notified_.store(true); }
    void WaitForNotification()
    {
        while (!notified_.load()) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
