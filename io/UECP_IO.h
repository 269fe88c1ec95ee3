#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "io/AutoFrameBuffer.h"
#include "io/FrameReader.h"
#include "io/IOThread.h"
#include "io/LinkFailure.h"
#include "io/RingBufferCS.h"
#include "io/UECP_IO_ConnectionParams.h"
#include "uecp/core/ByteBuffer.h"
#include "uecp/core/ResultCode.h"

// Base of the transports: its own copy of the connection parameters, the receive thread,
// the frame assembler feeding the sink, and a send queue drained by the thread.
//
// Threads: the owner opens, sends and closes from its own thread; the receive thread reads,
// assembles frames and calls the sink. A concrete transport's destructor closes, so the
// thread never outlives the object it runs on.
class UECP_IO : public IOThread {
public:
    static constexpr int32_t kSendQueueBytes = 8192;
    static constexpr int32_t kChunkBytes = 256;  // one read, or one queued write
    static constexpr int32_t kRawReadFailed = -1;
    static constexpr int32_t kRawWriteBroken = -2;

    explicit UECP_IO(FrameReader* sink);
    ~UECP_IO() override;

    // Generic loop: drain the send queue, pump what arrived, 1 ms apart, until stopped.
    void Run() override;
    virtual void NotifySendQueued();
    virtual void OnReadError();
    virtual void OnSendError();
    // Calls the parameters' callback (event kEventOpenResult) while the thread exists.
    virtual void NotifyOpenResult(ResultCode result);
    virtual void Close(bool immediate) = 0;
    // Queued send: Result::kDeviceNotOpen when not open, Result::kSendBufferFull when the
    // queue lacks room, Result::kSendTimeout when the queue has not emptied within
    // send_timeout. The concrete transports write directly instead.
    virtual ResultCode Send(const uint8_t* bytes, int32_t count);
    virtual ResultCode SendBuffer(const ByteBuffer& buffer);
    virtual void ResetSendQueue();
    // Bytes written, kRawWriteBroken, or another value below 1 when nothing can be written now.
    virtual int32_t RawWrite(const uint8_t* bytes, int32_t count) = 0;
    // Bytes read, 0 when nothing is waiting, kRawReadFailed on failure.
    virtual int32_t RawRead(uint8_t* buffer, int32_t size) = 0;
    // The peer ended the connection; the receive thread ends after this. Tells the sink.
    virtual void OnDisconnected();

    // Result::kDeviceAlreadyOpen while connecting or open (the old parameters stay);
    // otherwise keeps a Clone.
    ResultCode SetParams(const UECP_IO_ConnectionParams& params);
    const UECP_IO_ConnectionParams* GetParams() const { return params_.get(); }
    void PumpReceived();
    void DrainSendQueue();
    // Waits for a frame delivery in progress, so the old sink is out of use on return.
    void SetSink(FrameReader* sink) { frame_buffer_.SetSink(sink); }
    FrameReader* GetSink() const { return frame_buffer_.GetSink(); }

    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    bool IsConnecting() const { return connecting_.load(std::memory_order_acquire); }
    // Why the connection could not be made or ended, as the system told it; kNone when
    // none is known. Any thread.
    LinkFailure GetLinkFailure() const;

protected:
    void SetOpen(bool open) { open_.store(open, std::memory_order_release); }
    void SetConnecting(bool connecting) { connecting_.store(connecting, std::memory_order_release); }
    // Keeps the first reason of a connection: what came after it is its consequence.
    void NoteFailure(const LinkFailure& reason);
    // A new connection attempt starts without reason.
    void ClearFailure();

private:
    std::unique_ptr<UECP_IO_ConnectionParams> params_;
    AutoFrameBuffer frame_buffer_;
    RingBufferCS send_queue_;
    std::atomic<bool> open_{false};
    std::atomic<bool> connecting_{false};
    std::array<uint8_t, kChunkBytes> io_buffer_{};  // receive thread only
    mutable std::mutex failure_lock_;               // the connecting, receive and owner's threads meet here
    LinkFailure failure_;
};
