#include "platform/ManualResetEvent.h"

namespace platform {

void ManualResetEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    // Notified under the lock: a released waiter may destroy the event as soon as it runs.
    signalled_changed_.notify_all();
}

void ManualResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    signalled_changed_.wait(lock, [this] { return signalled_; });
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

}  // namespace platform
