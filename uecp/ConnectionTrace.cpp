/*
 * Turns the course of a connection into trace events for a sink. Opening comes first: it picks the
 * sink and sets the number, label and start time that later events carry. The other methods fill
 * in what is particular to their event and pass it to WriteLocked, which adds the shared values or
 * drops the event when there is no sink. One lock guards this state.
 */
#include "uecp/ConnectionTrace.h"

#include "io/SIO_ConnectionParams.h"
#include "io/SerialDevicePath.h"
#include "io/TCP_ConnectionParams.h"

namespace {

// Shared by all traces of the process, which is why it is atomic: each object's lock covers only
// its own members. Connections without a sink take no number.
std::atomic<uint64_t> g_connections{0};

std::string DeviceLabel(const UECP_IO_ConnectionParams& params) {
    if (const auto* tcp = dynamic_cast<const TCP_ConnectionParams*>(&params)) {
        return tcp->host + ":" + std::to_string(tcp->port);
    }
    if (const auto* serial = dynamic_cast<const SIO_ConnectionParams*>(&params)) {
        return SerialDevicePath(serial->port);
    }
    return "?";
}

bool IsTimeout(ResultCode result) {
    return result == Result::kReadTimeout || result == Result::kNoAck || result == Result::kNoAnswer;
}

}  // namespace

void ConnectionTrace::SetSink(std::shared_ptr<FrameTraceSink> sink) {
    const std::lock_guard guard(lock_);
    own_sink_ = std::move(sink);
    // Tells a sink set to null, which turns tracing off, from one never set, which means the
    // process-wide sink. The change takes effect at the next Opening.
    own_sink_set_ = true;
}

void ConnectionTrace::Opening(const UECP_IO_ConnectionParams& params) {
    const std::lock_guard guard(lock_);
    sink_ = own_sink_set_ ? own_sink_ : ProcessFrameTrace();
    connected_ = false;
    if (sink_ == nullptr) {
        return;
    }
    connection_ = ++g_connections;
    device_ = DeviceLabel(params);
    opened_at_ = Clock::now();
}

void ConnectionTrace::Opened(ResultCode result) {
    const std::lock_guard guard(lock_);
    FrameTraceEvent event;
    event.kind = FrameTraceEvent::Kind::kConnect;
    event.result = result;
    WriteLocked(event);
    connected_ = result == Result::kOk;
    if (!connected_) {
        // Released only after the connect event is written, so a failed attempt is still recorded
        // but nothing after it is.
        sink_.reset();
    }
}

void ConnectionTrace::Closed() {
    Disconnected("closed");
}

void ConnectionTrace::PeerClosed() {
    Disconnected("peer closed");
}

void ConnectionTrace::Disconnected(const char* cause) {
    const std::lock_guard guard(lock_);
    if (!connected_) {
        return;  // told once, whoever ends the connection first
    }
    FrameTraceEvent event;
    event.kind = FrameTraceEvent::Kind::kDisconnect;
    event.cause = cause;
    WriteLocked(event);
    connected_ = false;
}

void ConnectionTrace::Frame(FrameTraceEvent::Direction direction, const uint8_t* raw, int32_t count) {
    const std::lock_guard guard(lock_);
    FrameTraceEvent event;
    event.kind = FrameTraceEvent::Kind::kFrame;
    event.direction = direction;
    event.raw = raw;
    event.count = count;
    WriteLocked(event);
}

void ConnectionTrace::AttemptEnded(ResultCode result) {
    // Attempts that ended in another way leave no event here.
    if (!IsTimeout(result)) {
        return;
    }
    const std::lock_guard guard(lock_);
    FrameTraceEvent event;
    event.kind = FrameTraceEvent::Kind::kTimeout;
    event.result = result;
    WriteLocked(event);
}

void ConnectionTrace::Cancelled() {
    const std::lock_guard guard(lock_);
    FrameTraceEvent event;
    event.kind = FrameTraceEvent::Kind::kCancel;
    event.result = Result::kCancelledByUser;
    WriteLocked(event);
}

void ConnectionTrace::WriteLocked(FrameTraceEvent& event) const {
    if (sink_ == nullptr) {
        return;
    }
    event.connection = connection_;
    // Points to a member guarded by the lock, so a sink that keeps the label beyond Write must
    // copy it.
    event.device = &device_;
    // Microseconds since Opening, so the connect event shows how long connecting took.
    event.time_us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - opened_at_).count();
    sink_->Write(event);
}
