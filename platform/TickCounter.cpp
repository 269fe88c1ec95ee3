/*
 * Reads milliseconds through an atomic function pointer, which is never null because a null source
 * is turned into the steady clock.
 */
#include "platform/TickCounter.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

uint32_t SteadyClockTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::atomic<TickSource> g_source{&SteadyClockTicks};

}  // namespace

// Unsigned subtraction gives the elapsed time even across a wrap: 5 - 0xFFFFFFFB is 10.
uint32_t TickCount() {
    return g_source.load(std::memory_order_acquire)();
}

TickSource SetTickSource(TickSource source) {
    return g_source.exchange(source != nullptr ? source : &SteadyClockTicks, std::memory_order_acq_rel);
}

}  // namespace platform
