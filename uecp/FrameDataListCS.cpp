#include "uecp/FrameDataListCS.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

constexpr int32_t kMsPerSecond = 1000;
constexpr long kNsPerMs = 1000000L;
constexpr long kNsPerSecond = 1000000000L;
constexpr std::chrono::microseconds kSpinBeforeSleep{50};

timespec MonotonicDeadline(int32_t timeout_ms) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeout_ms / kMsPerSecond;
    deadline.tv_nsec += static_cast<long>(timeout_ms % kMsPerSecond) * kNsPerMs;
    if (deadline.tv_nsec >= kNsPerSecond) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= kNsPerSecond;
    }
    return deadline;
}

}  // namespace

FrameDataListCS::FrameDataListCS() {
    sem_init(&wakes_, 0, 0);
}

FrameDataListCS::~FrameDataListCS() {
    {
        const std::lock_guard<MyCriticalSection> hold(*this);
        ObjectList::Clear();
    }
    sem_destroy(&wakes_);
}

void FrameDataListCS::Clear() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    ObjectList::Clear();
    queued_ = 0;
}

void FrameDataListCS::AddBounded(std::unique_ptr<FrameData> frame) {
    {
        const std::lock_guard<MyCriticalSection> hold(*this);
        while (Count() >= kMaxFrames) {
            RemoveAt(0, true);
        }
        Add(frame.release());
        queued_ = Count();
    }
    WakeWaiters();
}

std::unique_ptr<FrameData> FrameDataListCS::TakeFirst() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    if (Count() == 0) {
        return nullptr;
    }
    std::unique_ptr<FrameData> first(Get(0, true));
    queued_ = Count();
    return first;
}

bool FrameDataListCS::WaitForFrame(int32_t timeout_ms, const std::atomic<bool>& stop,
                                   const std::atomic<bool>* link_ended) {
    WaitUntil(timeout_ms, [&] { return queued_ > 0 || stop || (link_ended != nullptr && *link_ended); });
    return queued_ > 0;
}

void FrameDataListCS::WaitForStop(int32_t timeout_ms, const std::atomic<bool>& stop) {
    WaitUntil(timeout_ms, [&] { return stop.load(); });
}

void FrameDataListCS::WakeWaiters() {
    // A waiter registers before it looks at its condition, and every change is made before
    // this count is read, so either the waiter sees the change or it gets a wake.
    for (int32_t waiting = waiters_; waiting > 0; --waiting) {
        sem_post(&wakes_);
    }
}

template <typename Done>
void FrameDataListCS::WaitUntil(int32_t timeout_ms, Done done) {
    // An acknowledgement on a local line comes within tens of microseconds: looking a while
    // before sleeping spares both the sleep and the wake, each a system call and a switch.
    const auto spin_end = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    while (std::chrono::steady_clock::now() < spin_end) {
        if (done()) {
            return;
        }
        std::this_thread::yield();
    }
    const timespec deadline = MonotonicDeadline(std::max(timeout_ms, 0));
    ++waiters_;
    while (!done()) {
        if (sem_clockwait(&wakes_, CLOCK_MONOTONIC, &deadline) != 0 && errno != EINTR) {
            break;  // the time-out has passed
        }
    }
    // Wakes posted after the waiter had already seen its condition must not end the next wait.
    if (--waiters_ == 0) {
        while (sem_trywait(&wakes_) == 0) {
        }
    }
}
