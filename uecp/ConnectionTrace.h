#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "io/UECP_IO_ConnectionParams.h"
#include "uecp/FrameTrace.h"

// The message handler's tap on its connection: stamps what it is told with the time since
// the connection began to open and hands it to the sink. Without a sink every call is cheap.
//
// Threads: Opening, Opened, Closed and Sent run on the handler's caller; Received and
// PeerClosed on the transport's receive thread; Cancelled on any thread.
class ConnectionTrace {
public:
    // Replaces the process-wide sink for this handler's next connections; null stops tracing.
    void SetSink(std::shared_ptr<FrameTraceSink> sink);

    // A connection to the parameters' device begins.
    void Opening(const UECP_IO_ConnectionParams& params);
    void Opened(ResultCode result);
    void Closed();
    void PeerClosed();
    void Frame(FrameTraceEvent::Direction direction, const uint8_t* raw, int32_t count);
    // One request attempt ended; time-outs are traced.
    void AttemptEnded(ResultCode result);
    void Cancelled();

private:
    using Clock = std::chrono::steady_clock;

    // Fills the event's common fields and writes it, when the connection is traced. Caller
    // holds lock_, which keeps device_ valid during the write.
    void WriteLocked(FrameTraceEvent& event) const;
    void Disconnected(const char* cause);

    mutable std::mutex lock_;  // the caller's and the receive thread meet here; held while writing
    std::shared_ptr<FrameTraceSink> own_sink_;
    bool own_sink_set_ = false;
    std::shared_ptr<FrameTraceSink> sink_;  // of the connection being traced
    uint64_t connection_ = 0;
    std::string device_;
    Clock::time_point opened_at_;
    bool connected_ = false;
};
