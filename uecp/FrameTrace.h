#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "uecp/core/ResultCode.h"

// One event of a traced connection, as the message handler sees it.
struct FrameTraceEvent {
    enum class Kind { kConnect, kFrame, kDisconnect, kTimeout, kCancel };
    enum class Direction { kSent, kReceived };

    Kind kind = Kind::kFrame;
    uint64_t connection = 0;              // numbered from 1 in the process, so jobs on one device stay apart
    int64_t time_us = 0;                  // since the connection began to open
    const std::string* device = nullptr;  // "host:port" or the serial line's path
    Direction direction = Direction::kSent;
    const uint8_t* raw = nullptr;  // frames: STA to STP as on the wire, valid during the call
    int32_t count = 0;
    ResultCode result = Result::kOk;  // connect, time-out, cancel
    const char* cause = "";           // disconnect: who ended the connection
};

// Where traced events go. Calls come at once from a request's thread and a transport's
// receive thread, of every connection in the process: implementations lock, return soon,
// and never fail the connection.
class FrameTraceSink {
public:
    virtual ~FrameTraceSink() = default;
    virtual void Write(const FrameTraceEvent& event) = 0;
};

// The sink every message handler traces to unless it was given its own: a program sets it
// once at start-up (before the first connection); null traces nothing.
void SetProcessFrameTrace(std::shared_ptr<FrameTraceSink> sink);
std::shared_ptr<FrameTraceSink> ProcessFrameTrace();
