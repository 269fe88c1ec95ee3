#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "tools/MyCriticalSection.h"
#include "tools/ObjectList.h"
#include "uecp/core/FrameData.h"

// Received frames of the message handler, written by the transport's receive thread and
// read by the requesting thread. Every access holds the list's own lock; callers that use
// the plain list operations enter it themselves. Lock order: the handler's request lock
// first, then this one.
//
// One thread waits at a time (the handler's request lock sees to that); a second waiter
// would still be woken, but possibly only by the next change or its time-out.
class FrameDataListCS : public ObjectList<FrameData, 16>, public MyCriticalSection {
public:
    // A handler that stops reading must not let frames pile up without end.
    static constexpr int32_t kMaxFrames = 32;

    FrameDataListCS();
    ~FrameDataListCS() override;

    void Clear() override;

    // Appends the frame, first dropping the oldest ones so that at most kMaxFrames remain,
    // and wakes the waiter.
    void AddBounded(std::unique_ptr<FrameData> frame);
    // Removes and returns the oldest frame; null when the list is empty.
    std::unique_ptr<FrameData> TakeFirst();

    // Blocks until a frame is queued, stop (or link_ended, when given) is found set, or
    // timeout_ms pass; true when a frame is waiting.
    bool WaitForFrame(int32_t timeout_ms, const std::atomic<bool>& stop,
                      const std::atomic<bool>* link_ended = nullptr);
    // Blocks until stop is found set or timeout_ms pass, whatever arrives meanwhile.
    void WaitForStop(int32_t timeout_ms, const std::atomic<bool>& stop);
    // Makes the waiter look at its stop flag again; call it after setting the flag.
    void WakeWaiters();

private:
    // Sleeps until done() holds or timeout_ms pass, looking again at every wake.
    template <typename Done>
    void WaitUntil(int32_t timeout_ms, Done done);

    // A semaphore rather than a condition variable: the woken thread needs no lock that the
    // waking thread might still hold, which saves a system call on every exchange.
    sem_t wakes_;
    std::atomic<int32_t> waiters_{0};  // threads inside WaitUntil: wakes are posted only for them
    std::atomic<int32_t> queued_{0};   // Count() as of the last change, readable without the lock
};
