#pragma once

#include <cstdint>

// Manual-reset event that poll(2) can wait on beside a socket or a tty: an eventfd that
// stays readable from Set until Reset.
class PollEvent {
public:
    PollEvent();
    ~PollEvent();
    PollEvent(const PollEvent&) = delete;
    PollEvent& operator=(const PollEvent&) = delete;

    bool Valid() const { return fd_ >= 0; }
    void Set();
    void Reset();
    bool IsSet() const;
    // timeout_ms -1 waits without limit; true when the event is set.
    bool Wait(int32_t timeout_ms) const;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// What WaitForDescriptor reports besides the descriptor's own poll events.
constexpr int kWaitStopped = -1;  // the stop event was set
constexpr int kWaitTimedOut = 0;

// Waits until fd shows one of events, or stop (when given) is set, at most timeout_ms
// (-1: without limit). Returns kWaitStopped, kWaitTimedOut or fd's returned poll events.
int WaitForDescriptor(int fd, short events, const PollEvent* stop, int32_t timeout_ms);
// The same with a second event that also ends the wait (either may be null).
int WaitForDescriptor(int fd, short events, const PollEvent* stop, const PollEvent* abort,
                      int32_t timeout_ms);
