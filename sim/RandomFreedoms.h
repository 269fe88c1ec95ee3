#pragma once

#include <cstdint>
#include <string>

#include "sim/SimOptions.h"

namespace sim {

// The longest delays and times a random device may pick. The ones an updater waits for with its
// read time-out stay well within it; flashing, the states after the finish item and a reboot
// take up to a few seconds, as real devices do.
struct FreedomBounds {
    int32_t late_count_max_ms = 1000;
    int32_t ack_delay_max_ms = 100;
    int32_t answer_delay_max_ms = 100;
    int32_t stream_pause_budget_ms = 300;  // every pause between the pieces of one frame together
    int32_t state_step_max_ms = 500;       // each state after the finish item other than flashing
    int32_t flash_max_ms = 2000;
    int32_t erase_max_ms = 2000;
    int32_t reboot_max_ms = 2000;
};

// The bounds for an updater with that read time-out: a late count up to a third of it, an
// acknowledgement delay (on every request) and an answer's delay after its acknowledgement up
// to a thirtieth each, the pauses within one frame up to a tenth.
FreedomBounds BoundsWithin(int32_t read_timeout_ms);

// Sets every freedom of device index of the fleet that seed names (identity, timing and the way
// it frames, acknowledges and answers): the same seed and index give the same device on every
// run, whatever the size of the fleet. Serial numbers (data item 20) differ within a fleet,
// and some devices of it share a prefix longer than ten characters.
void PickFreedoms(uint32_t seed, int32_t index, const FreedomBounds& bounds, DeviceOptions& device);

// The simulator's options that make the same device alone, e.g. "--serial-no QDM05.0012345678
// --device-type 1285 --fw-version ARM=1.2.0.3 ... --own-sequence 254 --ack-delay-ms 37": its
// serial number, type, firmware versions and times always, every other freedom where it differs
// from the default.
std::string FreedomsText(const DeviceOptions& device);

}  // namespace sim
