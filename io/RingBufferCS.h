#pragma once

#include <cstdint>

#include "io/RingBuffer.h"
#include "tools/MyCriticalSection.h"

// Ring buffer shared between threads; callers hold its lock around every use.
class RingBufferCS : public RingBuffer, public MyCriticalSection {
public:
    explicit RingBufferCS(int32_t capacity = 0) : RingBuffer(capacity) {}
    ~RingBufferCS() override = default;
};
