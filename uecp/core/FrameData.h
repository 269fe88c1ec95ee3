#pragma once

#include <cstdint>

#include "uecp/core/ByteBuffer.h"

// One received frame: its MSG bytes plus what the receiver learnt about the frame.
class FrameData : public ByteBuffer {
public:
    FrameData() = default;
    ~FrameData() override = default;

    bool crc_ok = false;    // CRC field matched, or held the wildcard value
    bool complete = false;  // unstuffed length equals MFL + 8
    uint8_t sequence = 0;   // SQC field
};
