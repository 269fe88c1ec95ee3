#pragma once

#include <cstdint>
#include <optional>

namespace sim {

// The SQC a device puts in the frames it sends: the request's own counter (echoed), or, for a
// device that numbers its own frames, the next number of its own counter, 255 wrapping to 1.
class FrameCounter {
public:
    explicit FrameCounter(std::optional<uint8_t> own_start)
        : own_(own_start.has_value()), next_(own_start.value_or(0)) {}
    uint8_t Next(uint8_t request_sequence);

private:
    bool own_;
    uint8_t next_;
};

}  // namespace sim
