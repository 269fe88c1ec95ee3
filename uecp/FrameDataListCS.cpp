#include "uecp/FrameDataListCS.h"

#include <chrono>

FrameDataListCS::~FrameDataListCS() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    ObjectList::Clear();
}

void FrameDataListCS::Clear() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    ObjectList::Clear();
    SetQueued(0);
}

void FrameDataListCS::AddBounded(std::unique_ptr<FrameData> frame) {
    {
        const std::lock_guard<MyCriticalSection> hold(*this);
        while (Count() >= kMaxFrames) {
            RemoveAt(0, true);
        }
        Add(frame.release());
        SetQueued(Count());
    }
    changed_.notify_all();
}

std::unique_ptr<FrameData> FrameDataListCS::TakeFirst() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    if (Count() == 0) {
        return nullptr;
    }
    std::unique_ptr<FrameData> first(Get(0, true));
    SetQueued(Count());
    return first;
}

bool FrameDataListCS::WaitForFrame(int32_t timeout_ms, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> hold(wake_lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
        return queued_.load() > 0 || stop.load();
    }) && queued_.load() > 0;
}

void FrameDataListCS::WaitForStop(int32_t timeout_ms, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> hold(wake_lock_);
    changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return stop.load(); });
}

void FrameDataListCS::WakeWaiters() {
    // Passing through the wake lock orders this wake after a waiter's look at its flag, so
    // the wake cannot fall between that look and the waiter going to sleep.
    { const std::lock_guard<std::mutex> hold(wake_lock_); }
    changed_.notify_all();
}

void FrameDataListCS::SetQueued(int32_t count) {
    const std::lock_guard<std::mutex> hold(wake_lock_);
    queued_.store(count);
}
