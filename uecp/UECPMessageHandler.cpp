/*
 * Runs requests against one device over a serial or TCP transport. OnFrame, on the receive thread,
 * parses frames into received_; the request thread takes them out through TakeFrame, on which the
 * waits for acknowledgements and answers are built. SendMessage repeats send, acknowledgement and
 * answer for as long as FinishAttempt asks for it, and the flags cancel_ and link_ended_ cut the
 * waits short. A transport comes from Open or from another handler through AttachTransport, and
 * leaves through Close or DetachTransport.
 */
#include "uecp/UECPMessageHandler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "io/MsTimer.h"
#include "io/Serial_UECP_IO_2.h"
#include "io/TCP_UECP_IO_2.h"
#include "uecp/RetryableResult.h"
#include "uecp/core/UecpFrame.h"
#include "uecp/core/UecpPort.h"

namespace {

constexpr char kDefaultTcpHost[] = "127.0.0.1";
constexpr int16_t kDefaultComPort = 1;
constexpr int32_t kAnswerCodeOffset = 4;  // where a plain answer carries its code

std::atomic<int64_t> g_process_timeouts_waited{0};  // every handler's, from any thread

// device-fields: ack.mec: 0x18 and its code; whatever else the frame holds is not read.
bool IsAckMessage(const FrameData& frame) {
    return frame.Size() >= Uecp::kAckLength && frame.Data()[0] == Uecp::kMecAck;
}

// device-fields: answer.header: MEC and code as asked (plain answers; the function call
// handler matches maker-specific answers by its own rule).
bool BaseAnswerMatches(const UECPMessage& message, const FrameData& frame) {
    // An expected value of 0 accepts anything, so a message with both fields 0 takes the first
    // frame that passes its CRC check. When a code is asked for, a frame of 4 bytes or fewer
    // cannot match, since the code is the fifth byte.
    const uint8_t* bytes = frame.Data();
    const bool mec_matches = message.answer_mec == 0 || (frame.Size() >= 1 && bytes[0] == message.answer_mec);
    const bool code_matches = message.answer_code == 0 || (frame.Size() > kAnswerCodeOffset &&
                                                           bytes[kAnswerCodeOffset] == message.answer_code);
    return mec_matches && code_matches;
}

}  // namespace

UECPMessageHandler::~UECPMessageHandler() {
    UECPMessageHandler::Close(false);
}

void UECPMessageHandler::OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* /*from*/) {
    // Traced before it is queued, since queueing can let the request thread go on and write its
    // own trace entries.
    trace_.Frame(FrameTraceEvent::Direction::kReceived, raw, count);
    QueueFrame(ParseFrame(raw, count));
}

void UECPMessageHandler::OnDisconnected() {
    trace_.PeerClosed();
    // Set before the wake-up, or a woken wait would find nothing changed and go back to sleep.
    link_ended_ = true;
    received_.WakeWaiters();
}

void UECPMessageHandler::OnFrameSent(const uint8_t* /*bytes*/, int32_t /*count*/) {}

ResultCode UECPMessageHandler::Open() {
    if (transport_ != nullptr) {
        return Result::kDeviceAlreadyOpen;
    }
    // The reset comes before the parameter check, so an Open that fails for want of parameters has
    // still cleared the counters, the queue and a pending cancel. One refused because a transport
    // exists changes nothing.
    sequence_ = 0;
    timeouts_waited_ = 0;
    cancel_ = false;
    link_ended_ = false;
    max_retry_count_ = 0;
    link_failure_ = LinkFailure();
    ClearReceived();
    if (params_ == nullptr) {
        return Result::kOpenParamsNotSet;
    }
    const int32_t kind = params_->kind;
    // Kind and actual class have to agree: a serial kind with TCP parameters leaves both pointers
    // null and ends in kNotSupported.
    const auto* serial = kind == UECP_IO_ConnectionParams::kKindSerial
                             ? dynamic_cast<const SIO_ConnectionParams*>(params_.get())
                             : nullptr;
    const auto* tcp = kind == UECP_IO_ConnectionParams::kKindTcp
                          ? dynamic_cast<const TCP_ConnectionParams*>(params_.get())
                          : nullptr;
    ResultCode result = Result::kOk;
    trace_.Opening(*params_);
    if (serial != nullptr) {
        auto line = std::make_unique<Serial_UECP_IO_2>(this);
        result = line->Open(*serial);
        // Stored even when Open failed, so that the Close below can fetch the link failure from it
        // before deleting it.
        transport_ = std::move(line);
    } else if (tcp != nullptr) {
        auto link = std::make_unique<TCP_UECP_IO_2>(this);
        link->SetAbortEvent(abort_event_);
        result = link->Open(*tcp);
        transport_ = std::move(link);
    } else {
        return Result::kNotSupported;
    }
    trace_.Opened(result);
    if (result != Result::kOk) {
        Close(true);
    }
    return result;
}

void UECPMessageHandler::Close(bool immediate) {
    if (transport_ == nullptr) {
        return;
    }
    transport_->Close(immediate);
    // Read after closing and before the transport is deleted; from then on GetLinkFailure answers
    // from this copy.
    link_failure_ = transport_->GetLinkFailure();
    transport_.reset();
    trace_.Closed();
}

LinkFailure UECPMessageHandler::GetLinkFailure() const {
    return transport_ != nullptr ? transport_->GetLinkFailure() : link_failure_;
}

ResultCode UECPMessageHandler::SendMessage(UECPMessage& message) {
    const std::lock_guard<MyCriticalSection> exchange(*this);
    if (transport_ == nullptr) {
        return Result::kDeviceNotOpen;
    }
    retry_count_ = 0;
    ResultCode result = Result::kOk;
    do {
        result = SendFrame(message);
        if (result == Result::kOk && WantsAck(message.ack_mode)) {
            result = WaitAck(message);
        }
        if (result == Result::kOk && message.expect_answer) {
            result = WaitAnswer(message);
        }
    } while (FinishAttempt(result));
    return result;
}

ResultCode UECPMessageHandler::SendFrame(const UECPMessage& message) {
    if (transport_ == nullptr) {
        return Result::kDeviceNotOpen;
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> frame{};
    const int32_t length = BuildFrame(message, sequence_, frame.data());
    if (length == 0) {
        return Result::kInvalidParameter;  // a length no frame can carry
    }
    // Old frames have to go before the send: a late answer to the previous request could otherwise
    // match this one, and clearing after the send could drop a quick reply.
    transport_->ResetSendQueue();
    ClearReceived();
    // Before it leaves, so the answers it draws never stand before it in the trace.
    trace_.Frame(FrameTraceEvent::Direction::kSent, frame.data(), length);
    const ResultCode result = transport_->Send(frame.data(), length);
    if (result == Result::kOk) {
        OnFrameSent(frame.data(), length);
    }
    return result;
}

ResultCode UECPMessageHandler::WaitAnswer(UECPMessage& message) {
    return WaitMatchingAnswer(message, BaseAnswerMatches);
}

void UECPMessageHandler::ClearReceived() {
    received_.Clear();
}

ResultCode UECPMessageHandler::ReadSerialNumber(std::string& /*text*/, uint16_t /*address*/) {
    return Result::kNotSupported;
}

void UECPMessageHandler::SetTcpParams(const TCP_ConnectionParams& params) {
    auto copy = std::make_unique<TCP_ConnectionParams>(kDefaultTcpHost, Uecp::kDefaultTcpPort);
    copy->CopyFrom(params);
    params_ = std::move(copy);
}

void UECPMessageHandler::SetSerialParams(const SIO_ConnectionParams& params) {
    auto copy =
        std::make_unique<SIO_ConnectionParams>(kDefaultComPort, SIO_ConnectionParams::kDefaultBaudRate);
    copy->CopyFrom(params);
    params_ = std::move(copy);
}

void UECPMessageHandler::Cancel(bool cancel) {
    if (cancel) {
        trace_.Cancelled();
    }
    // With no request running, the flag stays set and ends the waits of the next attempt, unless
    // Cancel(false) or Open clears it first.
    cancel_ = cancel;
    received_.WakeWaiters();
}

bool UECPMessageHandler::IsTransportOpen() const {
    return transport_ != nullptr && transport_->IsOpen();
}

ResultCode UECPMessageHandler::DetachTransport(std::unique_ptr<UECP_IO>& transport,
                                               std::unique_ptr<UECP_IO_ConnectionParams>& params) {
    if (params_ == nullptr) {
        return Result::kOpenParamsNotSet;
    }
    if (transport_ == nullptr) {
        return Result::kDeviceNotOpen;
    }
    // Unhooked first, so the transport no longer points to a handler that has given it up. Both
    // checks come before this, so a failure leaves the arguments and this handler untouched.
    transport_->SetSink(nullptr);
    transport = std::move(transport_);
    params = std::move(params_);
    return Result::kOk;
}

void UECPMessageHandler::AttachTransport(std::unique_ptr<UECP_IO> transport,
                                         std::unique_ptr<UECP_IO_ConnectionParams> params) {
    Close(false);
    params_ = std::move(params);
    transport_ = std::move(transport);
    if (transport_ != nullptr) {
        transport_->SetSink(this);
    }
}

ResultCode UECPMessageHandler::TakeOverTransport(UECPMessageHandler& other) {
    std::unique_ptr<UECP_IO> transport;
    std::unique_ptr<UECP_IO_ConnectionParams> params;
    // Detaching comes first, so a failure there leaves this handler's own connection as it was.
    const ResultCode detached = other.DetachTransport(transport, params);
    if (detached == Result::kOk) {
        AttachTransport(std::move(transport), std::move(params));
    }
    return detached;
}

ResultCode UECPMessageHandler::TakeFrame(int32_t timeout_ms, std::unique_ptr<FrameData>& frame) {
    const int32_t timeout = ResolveTimeout(timeout_ms);
    const MsTimer timer;
    for (;;) {
        // The queue is looked at before the flags and the clock, so a waiting frame is taken even
        // with a time-out of 0 or after the link has ended. A wake-up without a frame just leads
        // to another round with the time that remains.
        frame = received_.TakeFirst();
        if (frame != nullptr || cancel_ || link_ended_) {
            break;
        }
        const int32_t remaining = timer.Remaining(timeout);
        if (remaining == 0) {
            break;
        }
        received_.WaitForFrame(remaining, cancel_, &link_ended_);
    }
    // A cancel outranks a frame already in hand, which is dropped.
    if (cancel_) {
        frame.reset();
        return Result::kCancelledByUser;
    }
    if (frame == nullptr) {
        return Result::kReadTimeout;
    }
    // device-fields: frame.crc: neither the computed CRC nor the wildcard.
    if (!frame->crc_ok) {
        frame.reset();
        return Result::kCrc;
    }
    return Result::kOk;
}

void UECPMessageHandler::QueueFrame(std::unique_ptr<FrameData> frame) {
    received_.AddBounded(std::move(frame));
}

ResultCode UECPMessageHandler::WaitAck(const UECPMessage& message) {
    std::unique_ptr<FrameData> ack;
    const ResultCode awaited = AwaitAckFrame(message.timeout, ack);
    if (awaited != Result::kOk) {
        return awaited;
    }
    // device-fields: ack.code, ack.extra: the code alone decides.
    return ResultFromAckCode(ack->Data()[Uecp::kAckOffsetCode]);
}

ResultCode UECPMessageHandler::WaitMatchingAnswer(UECPMessage& message, AnswerRule matches) {
    // device-fields: answer.moment, timing.read: counted from here, after the acknowledgement.
    const int32_t timeout = ResolveTimeout(message.timeout);
    const MsTimer timer;
    do {
        std::unique_ptr<FrameData> frame;
        const ResultCode taken = TakeFrame(timeout, frame);
        // A kCrc ends this wait, though AwaitAckFrame passes over it, and as it is not of the
        // time-out class the request is not repeated. A wait cut short by the end of the link is
        // not counted, because it did not run its full time.
        if (taken != Result::kOk) {
            if (taken == Result::kReadTimeout && !link_ended_) {
                NoteTimeoutWaited();
            }
            return taken;
        }
        if (matches(message, *frame)) {
            message.answer = std::move(frame);
            return Result::kOk;
        }
    } while (timer.Remaining(timeout) > 0 && !cancel_ && !link_ended_);
    if (cancel_) {
        return Result::kCancelledByUser;
    }
    if (!link_ended_) {
        NoteTimeoutWaited();
    }
    // Reached after a frame that did not match and was dropped; when nothing came at all,
    // kReadTimeout was returned above. Either result allows a repetition.
    return Result::kNoAnswer;
}

int32_t UECPMessageHandler::ResolveTimeout(int32_t timeout_ms) const {
    if (timeout_ms != UECPMessage::kUseHandlerDefault) {
        return timeout_ms;
    }
    return params_ != nullptr ? params_->read_timeout : UECP_IO_ConnectionParams::kDefaultTimeoutMs;
}

// ack must be empty on entry, as a non-null ack at the end is the sign of success. Frames that are
// not acknowledgements are dropped here, and so is an answer that arrives before its
// acknowledgement.
ResultCode UECPMessageHandler::AwaitAckFrame(int32_t timeout_ms, std::unique_ptr<FrameData>& ack) {
    const int32_t timeout = ResolveTimeout(timeout_ms);
    const MsTimer timer;
    do {
        std::unique_ptr<FrameData> frame;
        // Any other outcome of the take (no frame, bad CRC) just means: no acknowledgement yet.
        // device-fields: frame.sqc, ack.moment, timing.read: the first acknowledgement within
        // the read time-out ends the wait, whatever its SQC.
        if (TakeFrame(timeout, frame) == Result::kOk && IsAckMessage(*frame)) {
            ack = std::move(frame);
            break;
        }
    } while (!cancel_ && !link_ended_ && timer.Remaining(timeout) > 0);
    if (cancel_) {
        ack.reset();
        return Result::kCancelledByUser;
    }
    if (ack == nullptr) {
        if (!link_ended_) {
            NoteTimeoutWaited();
        }
        return Result::kNoAck;
    }
    return Result::kOk;
}

int64_t UECPMessageHandler::GetProcessTimeoutsWaited() {
    return g_process_timeouts_waited.load();
}

void UECPMessageHandler::NoteTimeoutWaited() {
    ++timeouts_waited_;
    ++g_process_timeouts_waited;
}

bool UECPMessageHandler::WantsAck(int32_t ack_mode) const {
    if (ack_mode == UECPMessage::kUseHandlerDefault) {
        return ack_default_;
    }
    return ack_mode == UECPMessage::kAckWait;
}

bool UECPMessageHandler::FinishAttempt(ResultCode result) {
    trace_.AttemptEnded(result);
    // The number is one byte, so after 255 it wraps to 0 and is moved on to 1.
    ++sequence_;
    if (sequence_ == 0) {
        sequence_ = 1;  // 0 marks only the first frame after Open
    }
    cancel_ = false;
    // With retries_ at 2 and time-outs throughout, the count goes 1, 2, 3 and the third call
    // returns false: one first attempt and two repetitions. A refusal or a cancel ends the request
    // at once.
    if (!IsTimeoutClass(result) || retries_ <= 0) {
        return false;
    }
    ++retry_count_;
    max_retry_count_ = std::max(max_retry_count_, retry_count_);
    return retry_count_ <= retries_;
}
