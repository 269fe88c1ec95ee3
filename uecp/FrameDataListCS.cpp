#include "uecp/FrameDataListCS.h"

#include <chrono>
#include <mutex>

FrameDataListCS::~FrameDataListCS() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    ObjectList::Clear();
}

void FrameDataListCS::Clear() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    ObjectList::Clear();
}

void FrameDataListCS::AddBounded(std::unique_ptr<FrameData> frame) {
    {
        const std::lock_guard<MyCriticalSection> hold(*this);
        while (Count() >= kMaxFrames) {
            RemoveAt(0, true);
        }
        Add(frame.release());
    }
    changed_.notify_all();
}

std::unique_ptr<FrameData> FrameDataListCS::TakeFirst() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    if (Count() == 0) {
        return nullptr;
    }
    return std::unique_ptr<FrameData>(Get(0, true));
}

bool FrameDataListCS::WaitForFrame(int32_t timeout_ms, const std::atomic<bool>& stop) {
    std::unique_lock<MyCriticalSection> hold(*this);
    changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                      [&] { return Count() > 0 || stop.load(); });
    return Count() > 0;
}

void FrameDataListCS::WaitForStop(int32_t timeout_ms, const std::atomic<bool>& stop) {
    std::unique_lock<MyCriticalSection> hold(*this);
    changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return stop.load(); });
}

void FrameDataListCS::WakeWaiters() {
    // Passing through the lock orders this wake after a waiter's look at its flag, so the
    // wake cannot fall between that look and the waiter going to sleep.
    { const std::lock_guard<MyCriticalSection> hold(*this); }
    changed_.notify_all();
}
