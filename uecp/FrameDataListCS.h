#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "tools/MyCriticalSection.h"
#include "tools/ObjectList.h"
#include "uecp/core/FrameData.h"

// Received frames of the message handler, written by the transport's receive thread and
// read by the requesting thread. Every access holds the list's own lock; callers that use
// the plain list operations enter it themselves. Lock order: the handler's request lock
// first, then this one.
class FrameDataListCS : public ObjectList<FrameData, 16>, public MyCriticalSection {
public:
    // A handler that stops reading must not let frames pile up without end.
    static constexpr int32_t kMaxFrames = 32;

    FrameDataListCS() = default;
    ~FrameDataListCS() override;

    void Clear() override;

    // Appends the frame, first dropping the oldest ones so that at most kMaxFrames remain,
    // and wakes the waiters.
    void AddBounded(std::unique_ptr<FrameData> frame);
    // Removes and returns the oldest frame; null when the list is empty.
    std::unique_ptr<FrameData> TakeFirst();

    // Blocks until a frame is queued, stop is found set, or timeout_ms pass; true when a frame
    // is waiting.
    bool WaitForFrame(int32_t timeout_ms, const std::atomic<bool>& stop);
    // Blocks until stop is found set or timeout_ms pass, whatever arrives meanwhile.
    void WaitForStop(int32_t timeout_ms, const std::atomic<bool>& stop);
    // Makes every waiter look at its stop flag again; call it after setting the flag.
    void WakeWaiters();

private:
    // Publishes the count under the wake lock, so no waiter can miss the change.
    void SetQueued(int32_t count);

    // Kept apart from the list's recursive lock: the receive thread only passes through it
    // to wake, so a woken waiter never queues up behind the thread that woke it.
    std::mutex wake_lock_;
    std::condition_variable changed_;  // a frame arrived, or a stop flag was set
    std::atomic<int32_t> queued_{0};   // Count() as of the last change
};
