/*
 * Moves bytes between a transport's raw reads and writes and its users. Send puts bytes in the
 * queue and waits until the receive thread has emptied it through DrainSendQueue; PumpReceived
 * passes what RawRead returns to the hooks and then to the frame assembler. The open flag gates
 * both directions, and the queue's lock guards the bytes shared between the threads.
 */
#include "io/UECP_IO.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "io/IOHook.h"
#include "io/MsTimer.h"

namespace {
constexpr int32_t kPollStepMs = 1;
}  // namespace

UECP_IO::UECP_IO(FrameReader* sink) : frame_buffer_(sink), send_queue_(kSendQueueBytes) {}

UECP_IO::~UECP_IO() {
    IOThread::Stop();
}

void UECP_IO::Run() {
    while (!IsStopRequested()) {
        DrainSendQueue();
        PumpReceived();
        // Waiting on the stop event instead of sleeping lets a stop end the pause at once.
        StopEvent().Wait(kPollStepMs);
    }
}

void UECP_IO::NotifySendQueued() {}

void UECP_IO::OnReadError() {}

void UECP_IO::OnSendError() {}

void UECP_IO::NotifyOpenResult(ResultCode result) {
    if (params_ != nullptr && params_->callback != nullptr && HasThread()) {
        params_->callback(this, UECP_IO_ConnectionParams::kEventOpenResult, result, params_->user_data);
    }
}

ResultCode UECP_IO::Send(const uint8_t* bytes, int32_t count) {
    if (!IsOpen() || params_ == nullptr) {
        return Result::kDeviceNotOpen;
    }
    {
        // Held only for the write: the thread needs this lock to drain the queue while the loop
        // below waits.
        const std::lock_guard lock(send_queue_);
        if (!send_queue_.Write(bytes, count)) {
            return Result::kSendBufferFull;
        }
    }
    NotifySendQueued();
    const MsTimer timer;
    for (;;) {
        {
            const std::lock_guard lock(send_queue_);
            // Success means the whole queue is empty, including bytes from other sends. After a
            // time-out the bytes stay queued and may still go out.
            if (send_queue_.Used() == 0) {
                return Result::kOk;
            }
        }
        if (timer.Remaining(params_->send_timeout) == 0) {
            return Result::kSendTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
    }
}

ResultCode UECP_IO::SendBuffer(const ByteBuffer& buffer) {
    return Send(buffer.Data(), buffer.Size());
}

void UECP_IO::ResetSendQueue() {
    const std::lock_guard lock(send_queue_);
    send_queue_.Reset();
}

void UECP_IO::OnDisconnected() {
    frame_buffer_.NotifyDisconnected();
}

LinkFailure UECP_IO::GetLinkFailure() const {
    const std::lock_guard lock(failure_lock_);
    return failure_;
}

void UECP_IO::NoteFailure(const LinkFailure& reason) {
    const std::lock_guard lock(failure_lock_);
    if (!failure_.Known()) {
        failure_ = reason;
    }
}

void UECP_IO::ClearFailure() {
    const std::lock_guard lock(failure_lock_);
    failure_ = LinkFailure();
}

ResultCode UECP_IO::SetParams(const UECP_IO_ConnectionParams& params) {
    if (IsConnecting() || IsOpen()) {
        return Result::kDeviceAlreadyOpen;
    }
    // Frees the previous copy, so a pointer from an earlier GetParams is no longer valid.
    params_ = params.Clone();
    return Result::kOk;
}

void UECP_IO::PumpReceived() {
    if (!IsOpen()) {
        return;
    }
    // 600 waiting bytes are read as 256, 256 and 88, and the short third read ends the loop.
    while (!IsStopRequested()) {
        const int32_t got = RawRead(io_buffer_.data(), kChunkBytes);
        if (got == kRawReadFailed) {
            OnReadError();
            return;
        }
        if (got <= 0) {
            return;
        }
        IOHookRegistry::Global().Notify(io_buffer_.data(), got, IOHook::kDirectionReceived);
        // device-fields: stream.pieces: a read holds any part of the stream; the assembler
        // alone finds the frames in it.
        frame_buffer_.Feed(io_buffer_.data(), got);
        // A short read emptied the line: the next poll tells when more comes, which saves a
        // read that would only find nothing on every frame.
        if (got < kChunkBytes) {
            return;
        }
    }
}

void UECP_IO::DrainSendQueue() {
    if (IsStopRequested() || !IsOpen()) {
        return;
    }
    // The queue stays locked for the whole drain; the hook registry's lock nests inside it.
    const std::lock_guard lock(send_queue_);
    while (send_queue_.Used() > 0 && !IsStopRequested()) {
        const int32_t chunk = std::min(send_queue_.Used(), kChunkBytes);
        // Peek leaves the bytes queued until RawWrite has taken them. With 300 queued, a chunk of
        // 256 and 100 written, 200 remain and the next pass starts at the first unsent byte.
        send_queue_.Peek(io_buffer_.data(), chunk);
        int32_t written = RawWrite(io_buffer_.data(), chunk);
        if (written == kRawWriteBroken) {
            OnSendError();
            return;
        }
        if (written < 1) {
            return;
        }
        // Keeps the hook and the queue within the bytes that were peeked.
        written = std::min(written, chunk);
        IOHookRegistry::Global().Notify(io_buffer_.data(), written, IOHook::kDirectionSent);
        send_queue_.Read(nullptr, written);
    }
}
