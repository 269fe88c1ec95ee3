#pragma once

#include <cstdint>

class AutoFrameBuffer;

// Sink of a transport: receives every delimited raw frame on the transport's receive
// thread. The bytes are only valid during the call; parse them (ParseFrame) before returning.
// Closing or deleting the delivering transport from inside these calls is not allowed: the
// close waits for this very thread.
class FrameReader {
public:
    virtual ~FrameReader() = default;

    // raw runs from STA (0xFE) to STP (0xFF), still stuffed.
    virtual void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* from) = 0;
    // The bytes gathered since the last STA were abandoned (too long, or a new STA came first).
    virtual void OnBrokenFrame() {}
    // The peer ended the connection (or the line went away); no more frames will follow.
    virtual void OnDisconnected() {}
};
