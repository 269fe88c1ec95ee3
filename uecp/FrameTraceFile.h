#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "uecp/FrameTrace.h"
#include "uecp/TraceMask.h"

// A trace as a file of JSON lines: a first line naming the format, then one line per event
// (docs/traces.md). Writing never stops a connection: the first failure is told to the report
// function, once, and nothing more is written.
class FrameTraceFile : public FrameTraceSink {
public:
    static constexpr int32_t kFormat = 1;
    using FailureReport = std::function<void(const std::string& reason)>;

    // The file at path is created or replaced with the first event, so a run that never
    // reaches a device leaves no file. report runs on whichever thread meets the failure, at
    // most once, also when the file cannot be opened (nothing is written then).
    FrameTraceFile(std::string path, bool mask, FailureReport report);
    // Flushes and closes.
    ~FrameTraceFile() override;
    FrameTraceFile(const FrameTraceFile&) = delete;
    FrameTraceFile& operator=(const FrameTraceFile&) = delete;

    void Write(const FrameTraceEvent& event) override;
    // Whether every line so far reached the file.
    bool Healthy() const;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // Caller holds lock_. False once writing failed.
    bool OpenLocked();
    void Put(const std::string& line, bool flush);
    void Fail(int error);

    const std::string path_;
    const bool mask_;
    const FailureReport report_;
    mutable std::mutex lock_;  // every connection's threads write here
    std::unique_ptr<std::FILE, FileCloser> file_;
    TraceMask masker_;
    bool failed_ = false;
    std::string line_;  // reused for each event, so a frame costs no allocation
};
