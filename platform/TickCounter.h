#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock truncated to 32 bits, so it wraps every 49.7 days
// exactly like the tick counter the protocol timers were written against.
uint32_t TickCount();

// Replaces the clock (tests drive wrap cases and elapsed times through it); nullptr
// restores the real clock. Returns the source that was in force.
using TickSource = uint32_t (*)();
TickSource SetTickSource(TickSource source);

}  // namespace platform
