#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "io/FrameReader.h"
#include "io/PollEvent.h"
#include "io/SIO_ConnectionParams.h"
#include "io/TCP_ConnectionParams.h"
#include "io/UECP_IO.h"
#include "io/UECP_IO_ConnectionParams.h"
#include "tools/MyCriticalSection.h"
#include "uecp/ConnectionTrace.h"
#include "uecp/FrameDataListCS.h"
#include "uecp/UECPMessageBatch.h"
#include "uecp/core/FrameData.h"
#include "uecp/core/ResultCode.h"
#include "uecp/core/UECPMessage.h"

// Request engine of the protocol: owns the connection parameters and the transport, queues
// the frames the transport delivers, and turns one UECPMessage into one exchange (send with
// the next sequence number, acknowledgement, answer, retries).
//
// Threads: frames arrive on the transport's receive thread (OnFrame takes only the queue's
// lock); requests run on the caller's thread under the request lock (this object as a
// MyCriticalSection), which is recursive and held for a whole exchange, retries included, so
// a caller may hold it around several requests. Open and Close do not take it: a caller
// never closes while a request of its own runs. Cancel may come from any thread.
class UECPMessageHandler : public FrameReader, public MyCriticalSection {
public:
    // Pause after a batch attempt that timed out, before the next one.
    static constexpr int32_t kBatchRetryPauseMs = 500;

    UECPMessageHandler() = default;
    // Closes gracefully.
    ~UECPMessageHandler() override;
    UECPMessageHandler(const UECPMessageHandler&) = delete;
    UECPMessageHandler& operator=(const UECPMessageHandler&) = delete;

    // Parses the raw frame and queues it; receive thread.
    void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* from) override;
    // The peer ended the connection; receive thread.
    void OnDisconnected() override;
    virtual int32_t HandlerKind() const = 0;
    // Told every frame that left completely.
    virtual void OnFrameSent(const uint8_t* bytes, int32_t count);
    // kDeviceAlreadyOpen with a transport, kOpenParamsNotSet without parameters, kNotSupported
    // for an unknown kind, else the transport's
    // open result (the transport is gone again after a failure). Resets the sequence to 0.
    virtual ResultCode Open();
    // Closes and deletes the transport, immediately or gracefully; the parameters stay.
    virtual void Close(bool immediate);
    // One exchange with retries; kDeviceNotOpen without a transport.
    virtual ResultCode SendMessage(UECPMessage& message);
    // One exchange carrying several message elements, acknowledged per element.
    virtual ResultCode SendBatch(UECPMessageBatch& batch);
    // Builds the frame with the current sequence number, drops what arrived so far, sends.
    virtual ResultCode SendFrame(const UECPMessage& message);
    // Waits for a frame matching the message's answer fields; it becomes message.answer.
    virtual ResultCode WaitAnswer(UECPMessage& message);
    virtual void ClearReceived();
    // kNotSupported here; a function call handler asks the device.
    virtual ResultCode ReadSerialNumber(std::string& text, uint16_t address);

    // Replace the parameters by a copy of the argument.
    void SetTcpParams(const TCP_ConnectionParams& params);
    void SetSerialParams(const SIO_ConnectionParams& params);
    const UECP_IO_ConnectionParams* GetParams() const { return params_.get(); }
    // Ends the waits of the running request with kCancelledByUser. Any thread; cleared after each attempt
    // and by Open.
    void Cancel(bool cancel);
    bool IsTransportOpen() const;
    // An event that, once set, ends Open's name lookup and connect at once with kCancelledByUser
    // (also when set before Open). Unlike Cancel nothing clears it, so a cancel that comes while
    // the connection opens is not lost. Not owned; null for none; set before Open.
    void SetAbortEvent(const PollEvent* abort) { abort_event_ = abort; }
    // Why the last connection could not be made or ended; kNone when none is known. Kept
    // after Close, cleared by Open. The caller's thread.
    LinkFailure GetLinkFailure() const;
    // Every frame, connect, disconnect, time-out and cancel of this handler's connections goes
    // to the process's trace (SetProcessFrameTrace) unless a sink of its own is set here.
    ConnectionTrace& Trace() { return trace_; }

    // Hands out the transport and the parameters, which this handler then no longer has:
    // kOpenParamsNotSet without parameters, kDeviceNotOpen without a transport.
    ResultCode DetachTransport(std::unique_ptr<UECP_IO>& transport,
                               std::unique_ptr<UECP_IO_ConnectionParams>& params);
    // Closes gracefully, then adopts both and becomes the transport's frame sink.
    void AttachTransport(std::unique_ptr<UECP_IO> transport,
                         std::unique_ptr<UECP_IO_ConnectionParams> params);
    // Moves the other handler's connection here; the result of detaching it there.
    ResultCode TakeOverTransport(UECPMessageHandler& other);

    // The oldest received frame within timeout_ms (-1: the read time-out): kOk with the frame,
    // kCancelledByUser when cancelled, kReadTimeout when none came, kCrc when it failed its CRC
    // check (it is dropped).
    ResultCode TakeFrame(int32_t timeout_ms, std::unique_ptr<FrameData>& frame);
    // Appends to the received queue, dropping the oldest frames beyond its bound.
    void QueueFrame(std::unique_ptr<FrameData> frame);
    // kOk for a positive acknowledgement, kNackUndefined and the codes after it for a negative
    // one, kNoAck without one, kCancelledByUser when cancelled. The first acknowledgement ends
    // the wait; its SQC is the device's own and is not compared.
    ResultCode WaitAck(const UECPMessage& message);
    // As WaitAck, filling element_results; the first element result that is not kOk, or kOk.
    ResultCode WaitBatchAck(UECPMessageBatch& batch);
    // Waits for the answers of the acknowledged elements that expect one, in element order.
    ResultCode CollectBatchAnswers(UECPMessageBatch& batch, ResultCode result);

    int32_t GetRetries() const { return retries_; }
    // Repetitions of a request after a time-out class failure (kReadTimeout, kNoAck,
    // kNoAnswer).
    void SetRetries(int32_t retries) { retries_ = retries; }
    int32_t GetRetryCount() const { return retry_count_; }
    int32_t GetMaxRetryCount() const { return max_retry_count_; }
    // SQC of the next frame.
    uint8_t GetSequence() const { return sequence_; }
    bool GetAckDefault() const { return ack_default_; }
    // Waits that ran out their whole time-out since Open (no acknowledgement, no answer, only
    // answers to something else): what a device that keeps to the protocol never costs.
    int32_t GetTimeoutsWaited() const { return timeouts_waited_; }
    // The same count over every handler of the process, for a program's diagnostics.
    static int64_t GetProcessTimeoutsWaited();
    // A wait of the caller's own on this device (for a status record, say) ran out its bound.
    void NoteTimeoutWaited();
    // Whether requests whose ack_mode is -1 wait for an acknowledgement.
    void SetAckDefault(bool wait_for_ack) { ack_default_ = wait_for_ack; }

protected:
    using AnswerRule = bool (*)(const UECPMessage& message, const FrameData& frame);
    // WaitAnswer's time-out, cancel and error handling around a matching rule.
    ResultCode WaitMatchingAnswer(UECPMessage& message, AnswerRule matches);
    // A time-out of -1 stands for the read time-out of the parameters.
    int32_t ResolveTimeout(int32_t timeout_ms) const;

private:
    // Takes frames until the first acknowledgement; kOk with it, kCancelledByUser or kNoAck
    // without.
    ResultCode AwaitAckFrame(int32_t timeout_ms, std::unique_ptr<FrameData>& ack);
    bool WantsAck(int32_t ack_mode) const;
    // Steps the sequence, clears cancel, counts a retry; true when another attempt follows.
    bool FinishAttempt(ResultCode result);

    FrameDataListCS received_;
    int32_t retries_ = 0;
    int32_t retry_count_ = 0;
    int32_t max_retry_count_ = 0;
    std::unique_ptr<UECP_IO_ConnectionParams> params_;
    std::unique_ptr<UECP_IO> transport_;
    uint8_t sequence_ = 0;
    bool ack_default_ = true;
    int32_t timeouts_waited_ = 0;      // the caller's thread, as the waits
    std::atomic<bool> cancel_{false};  // written by Cancel from any thread, read by the waits
    // Set by the transport's thread once the peer closed the link: every frame it sent is queued,
    // so a wait for another ends at once with the result its time-out would give. A rebooting
    // device may close without acknowledging (device-fields: reboot.ack, reboot.time).
    std::atomic<bool> link_ended_{false};
    const PollEvent* abort_event_ = nullptr;
    LinkFailure link_failure_;  // of the transport that was closed last
    ConnectionTrace trace_;
};
