/*
 * Installs one shared trace file as the process-wide frame trace on construction and clears it on
 * destruction.
 */
#include "frontend/ProcessTrace.h"

#include "uecp/FrameTraceFile.h"

ProcessTrace::ProcessTrace(const std::string& path, bool mask, std::function<void(const std::string&)> report)
    : file_(std::make_shared<FrameTraceFile>(path, mask, std::move(report))) {
    SetProcessFrameTrace(file_);
}

ProcessTrace::~ProcessTrace() {
    SetProcessFrameTrace(nullptr);
}
