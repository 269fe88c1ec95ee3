#pragma once

#include <array>
#include <cstdint>

#include "io/FrameReader.h"
#include "tools/MyCriticalSection.h"
#include "uecp/core/ByteBuffer.h"
#include "uecp/core/UecpFrame.h"

// Cuts a received byte stream into raw UECP frames (STA .. STP) and hands each to its sink.
class AutoFrameBuffer {
public:
    explicit AutoFrameBuffer(FrameReader* sink = nullptr) : sink_(sink) {}
    virtual ~AutoFrameBuffer() = default;
    AutoFrameBuffer(const AutoFrameBuffer&) = delete;
    AutoFrameBuffer& operator=(const AutoFrameBuffer&) = delete;

    void Feed(const uint8_t* bytes, int32_t count);
    void Reset();
    // Waits for a delivery in progress, so the previous sink is no longer in use on return.
    void SetSink(FrameReader* sink);
    FrameReader* GetSink() const;
    void CopyTo(ByteBuffer& out) const;
    void NotifyDisconnected();

protected:
    // Hands the gathered frame to the sink; without a sink the frame is dropped.
    virtual void Deliver();

private:
    void ReportBroken();

    std::array<uint8_t, Uecp::kMaxStuffedFrame> buffer_{};
    int32_t count_ = 0;
    bool in_frame_ = false;
    FrameReader* sink_;                    // not owned; guarded by sink_lock_
    mutable MyCriticalSection sink_lock_;  // held while the sink runs, so SetSink never races a call
};
