#pragma once

#include <functional>
#include <memory>
#include <string>

class FrameTraceFile;

// Traces every connection the process makes into one file for as long as it lives (both
// front ends: --trace FILE, ZEL_FWUPDATE_TRACE). A file that cannot be written is told to
// report once, from whichever thread meets it, and the connections go on untraced.
class ProcessTrace {
public:
    ProcessTrace(const std::string& path, bool mask, std::function<void(const std::string&)> report);
    // Stops tracing; the file is complete on return.
    ~ProcessTrace();
    ProcessTrace(const ProcessTrace&) = delete;
    ProcessTrace& operator=(const ProcessTrace&) = delete;

private:
    std::shared_ptr<FrameTraceFile> file_;
};
