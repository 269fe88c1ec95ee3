#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

#include "io/PollEvent.h"

// Turns SIGINT, SIGTERM and SIGHUP (a closed terminal) into a call on a thread of its own
// while it lives. The signals must be blocked in every thread (BlockInterrupts, before any
// thread starts).
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::function<void()> on_interrupt);
    // Stops watching; the signals stay blocked.
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // The first signal that came, 0 while none did.
    int Signal() const { return signal_.load(); }

    static sigset_t Signals();
    // Blocks the signals in the calling thread and the threads it starts later.
    static void BlockInterrupts();

private:
    void Watch();

    std::function<void()> onInterrupt_;
    int signalFd_;
    PollEvent stop_;
    std::atomic<int> signal_{0};
    std::thread thread_;
};
