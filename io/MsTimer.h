#pragma once

#include <cstdint>

// Millisecond stopwatch on the 32-bit tick counter. Elapsed is taken modulo 2^32, so a wait
// that runs across the counter's wrap still measures correctly.
class MsTimer {
public:
    MsTimer();

    void Restart();
    uint32_t Elapsed() const;
    // Milliseconds left of timeout_ms; 0 once it has passed (a negative time-out counts as 0).
    int32_t Remaining(int32_t timeout_ms) const;

private:
    uint32_t start_;
};
