#pragma once

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "uecp/FrameTrace.h"
#include "uecp/TraceMask.h"

// A trace as a file of JSON lines: a first line naming the format, then one line per event
// (docs/traces.md). A connection only hands its events over; a thread of the file's own
// formats and writes them, so tracing stays off the exchanges' path. Writing never stops a
// connection: the first failure is told to the report function, once, and nothing more is
// written.
class FrameTraceFile : public FrameTraceSink {
public:
    static constexpr int32_t kFormat = 1;
    // Events waiting beyond this mean the file does not keep up; it then counts as failed
    // rather than growing without bound.
    static constexpr size_t kMaxWaitingEvents = 1 << 16;
    using FailureReport = std::function<void(const std::string& reason)>;

    // The file at path is created or replaced with the first event, so a run that never
    // reaches a device leaves no file. report runs on the writing thread, at most once, also
    // when the file cannot be opened (nothing is written then).
    FrameTraceFile(std::string path, bool mask, FailureReport report);
    // Writes every event handed over, flushes and closes.
    ~FrameTraceFile() override;
    FrameTraceFile(const FrameTraceFile&) = delete;
    FrameTraceFile& operator=(const FrameTraceFile&) = delete;

    void Write(const FrameTraceEvent& event) override;

private:
    // One event, copied out of the call.
    struct Record {
        FrameTraceEvent::Kind kind = FrameTraceEvent::Kind::kFrame;
        uint64_t connection = 0;
        int64_t time_us = 0;
        std::string device;
        FrameTraceEvent::Direction direction = FrameTraceEvent::Direction::kSent;
        std::vector<uint8_t> raw;
        ResultCode result = Result::kOk;
        std::string cause;
    };

    void Run();
    // The rest runs on the writing thread only.
    void WriteRecord(const Record& record);
    bool Open();
    void Put(const std::string& line);
    void Fail(const std::string& reason);

    const std::string path_;
    const bool mask_;
    const FailureReport report_;

    std::mutex lock_;  // the connections' threads hand over here
    std::condition_variable wake_;
    std::vector<Record> waiting_;
    bool urgent_ = false;  // an event that ends or stalls a conversation waits
    bool overflow_ = false;
    bool stop_ = false;
    std::thread writer_;  // started with the first event

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    TraceMask masker_;
    bool failed_ = false;
    std::string line_;  // reused for each event
};
