/*
 * Measures elapsed time as the difference between the current tick count and the one stored at
 * construction or the last Reset. CreateLock can add a mutex later, and from then on Reset and
 * GetTicks each hold it while they touch the counter and the start value.
 */
#include "_zel/threads/ZelStopWatch.h"

#include <limits>
#include <new>

#include "_zel/threads/ZelMutex.h"
#include "_zel/zel_Object/ZelTrace.h"
#include "platform/TickCounter.h"

namespace {

// Holds the stopwatch's lock, if it has one, around a counter read.
class OptionalLock {
public:
    // The pointer is taken once and kept, so the destructor unlocks exactly what was locked even
    // if CreateLock adds a lock in between.
    explicit OptionalLock(ZelMutex* lock) : lock_(lock) {
        if (lock_ != nullptr) {
            lock_->Lock();
        }
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;
    ~OptionalLock() {
        if (lock_ != nullptr) {
            lock_->Unlock();
        }
    }

private:
    ZelMutex* lock_;
};

}  // namespace

ZelStopWatch::ZelStopWatch() : start_ticks_(platform::TickCount()) {}

ZelStopWatch::~ZelStopWatch() {
    delete lock_.load();
}

void ZelStopWatch::CreateLock() {
    if (lock_.load() != nullptr) {
        return;
    }
    auto* lock = new (std::nothrow) ZelMutex();
    if (lock == nullptr) {
        return;  // the watch simply stays without a lock
    }
    lock->Create("StopWatchStartTicksMutex");
    ZelMutex* none = nullptr;
    // The mutex is already created when it becomes visible here, so no reader meets one that is
    // not ready. Of several callers at once, one succeeds and the others delete their own.
    if (!lock_.compare_exchange_strong(none, lock)) {
        delete lock;  // another caller was first
    }
}

void ZelStopWatch::Reset() {
    OptionalLock guard(lock_.load());
    start_ticks_.store(platform::TickCount(), std::memory_order_relaxed);
}

int32_t ZelStopWatch::GetTicks() {
    uint32_t current = 0;
    uint32_t start = 0;
    {
        // Both values are read under one lock. A Reset between them could give current 100 and
        // start 101, which looks like a wrap and yields -2.
        OptionalLock guard(lock_.load());
        current = platform::TickCount();
        start = start_ticks_.load(std::memory_order_relaxed);
    }
    // Start 4294967290 and current 4 take the wrap branch: 5 + 4 = 9.
    const uint32_t elapsed =
        current >= start ? current - start : (std::numeric_limits<uint32_t>::max() - start) + current;
    const auto ticks = static_cast<int32_t>(elapsed);
    if (ticks < 0) {
        ZelTrace("ZelStopWatch::GetTicks: cur=%lu, start=%lu\n", static_cast<unsigned long>(current),
                 static_cast<unsigned long>(start));
    }
    return ticks;
}
