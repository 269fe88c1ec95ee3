#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

// In-process manual-reset event: created not signalled; once set it stays set and releases
// every present and future waiter. Nothing resets it, so there is no Reset.
class ManualResetEvent {
public:
    ManualResetEvent() = default;
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    // Blocks without a time limit until the event is set.
    void Wait();
    bool IsSet() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable signalled_changed_;
    bool signalled_ = false;
};

}  // namespace platform
