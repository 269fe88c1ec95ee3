/*
 * Measures elapsed and remaining milliseconds from a stored start tick.
 */
#include "io/MsTimer.h"

#include "platform/TickCounter.h"

MsTimer::MsTimer() : start_(platform::TickCount()) {}

void MsTimer::Restart() {
    start_ = platform::TickCount();
}

uint32_t MsTimer::Elapsed() const {
    // Unsigned subtraction survives the wrap: start 0xFFFFFFF0 and now 0x10 give 0x20, or 32 ms.
    return platform::TickCount() - start_;
}

int32_t MsTimer::Remaining(int32_t timeout_ms) const {
    const uint32_t elapsed = Elapsed();
    // Testing for a negative time-out first keeps the cast from turning it into a huge limit.
    if (timeout_ms <= 0 || elapsed >= static_cast<uint32_t>(timeout_ms)) {
        return 0;
    }
    return timeout_ms - static_cast<int32_t>(elapsed);
}
