/*
 * Gathers received bytes into buffer_ from a start byte to the stop byte and passes the finished
 * frame to the sink through Deliver. count_ and in_frame_ carry an unfinished frame from one Feed
 * to the next. sink_lock_ guards only the sink pointer and its calls, so Feed, Reset and CopyTo
 * rely on the caller not to overlap them across threads.
 */
#include "io/AutoFrameBuffer.h"

#include <mutex>

// device-fields: stream.pieces, frame.delimiters: byte by byte, so a frame cut anywhere by
// the reads is gathered the same; only STA and STP delimit it.
void AutoFrameBuffer::Feed(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (!in_frame_ && byte != Uecp::kFrameStart) {
            continue;
        }
        if (byte == Uecp::kFrameStart) {
            // A start byte inside a frame abandons what was gathered: FE 01 FE 02 FF gives one
            // broken report, then the frame FE 02 FF.
            if (in_frame_) {
                ReportBroken();
            }
            count_ = 0;
            in_frame_ = true;
        }
        // The index stays in range because a full buffer is emptied below before the next byte is
        // stored.
        buffer_[static_cast<size_t>(count_)] = byte;
        ++count_;
        // Tested before the length, so a frame whose stop byte fills the last place is still
        // delivered.
        if (byte == Uecp::kFrameStop) {
            {
                const std::lock_guard lock(sink_lock_);
                Deliver();
            }
            // Follows the delivery because CopyTo, when called from the sink, still needs count_.
            Reset();
        } else if (count_ >= Uecp::kMaxStuffedFrame) {
            ReportBroken();
            Reset();
        }
    }
}

void AutoFrameBuffer::Reset() {
    count_ = 0;
    in_frame_ = false;
}

void AutoFrameBuffer::SetSink(FrameReader* sink) {
    const std::lock_guard lock(sink_lock_);
    sink_ = sink;
}

FrameReader* AutoFrameBuffer::GetSink() const {
    const std::lock_guard lock(sink_lock_);
    return sink_;
}

void AutoFrameBuffer::CopyTo(ByteBuffer& out) const {
    out.Free();
    out.Append(buffer_.data(), count_);
}

void AutoFrameBuffer::NotifyDisconnected() {
    const std::lock_guard lock(sink_lock_);
    if (sink_ != nullptr) {
        sink_->OnDisconnected();
    }
}

void AutoFrameBuffer::Deliver() {
    if (sink_ != nullptr) {
        sink_->OnFrame(buffer_.data(), count_, this);
    }
}

void AutoFrameBuffer::ReportBroken() {
    const std::lock_guard lock(sink_lock_);
    if (sink_ != nullptr) {
        sink_->OnBrokenFrame();
    }
}
