#pragma once

#include <atomic>
#include <cstdint>

class ZelMutex;

// Milliseconds elapsed on the 32-bit tick counter (platform/TickCounter.h) since the start or
// the last Reset. Without a lock it belongs to one thread; after CreateLock it may be reset
// and read from several.
class ZelStopWatch {
public:
    ZelStopWatch();
    ZelStopWatch(const ZelStopWatch&) = delete;
    ZelStopWatch& operator=(const ZelStopWatch&) = delete;
    virtual ~ZelStopWatch();

    // Gives the stopwatch its lock once; later calls do nothing.
    void CreateLock();
    void Reset();
    // Across a wrap of the counter the result is one less than the modular difference; a
    // watch older than 2147483647 ms gives a negative value (and a trace).
    int32_t GetTicks();

private:
    // Atomic so that a thread reading the watch while its owner adds the lock is not a data
    // race; the lock keeps a counter read and the start it is compared with together.
    std::atomic<uint32_t> start_ticks_;
    std::atomic<ZelMutex*> lock_{nullptr};  // owned
};
