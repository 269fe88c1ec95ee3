/*
 * Echoes the request's number, or counts on its own so that 0 can come up only as the start value.
 */
#include "sim/FrameCounter.h"

namespace sim {

uint8_t FrameCounter::Next(uint8_t request_sequence) {
    if (!own_) {
        return request_sequence;
    }
    const uint8_t taken = next_;
    next_ = next_ == 255 ? 1 : static_cast<uint8_t>(next_ + 1);
    return taken;
}

}  // namespace sim
