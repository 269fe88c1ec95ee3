#pragma once

#include <cstdint>
#include <string>

#include "sim/SimOptions.h"

namespace sim {

// The longest delays a random device may pick, each well within the updater's read time-out.
struct FreedomBounds {
    int32_t late_count_max_ms = 1000;
    int32_t ack_delay_max_ms = 100;
};

// The bounds for an updater with that read time-out: a late count up to a third of it, an
// acknowledgement delay (on every request) up to a thirtieth.
FreedomBounds BoundsWithin(int32_t read_timeout_ms);

// Sets every freedom of the device (and its acknowledgement delay) to a combination picked from
// the seed alone: the same seed gives the same device on every run.
void PickFreedoms(uint32_t seed, const FreedomBounds& bounds, DeviceOptions& device);

// The simulator's options that make the same device, e.g. "--own-sequence 254 --fill-free-words
// --echoed-fields own --late-count-ms 412 --ack-delay-ms 37"; "none" when it keeps to the defaults.
std::string FreedomsText(const DeviceOptions& device);

}  // namespace sim
