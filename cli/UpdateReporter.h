#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "update/FwJob.h"
#include "update/FwObserver.h"

// How one device's batch ended.
enum class DeviceOutcome { kOk, kFailed, kNotRun };

struct DeviceResult {
    std::string label;
    std::string serialNo;  // of the last job that read one; empty before that
    DeviceOutcome outcome = DeviceOutcome::kNotRun;
    std::string images;  // slots updated, or the slot that failed
};

// What the update tells the person or script watching. Calls come from the device workers
// at any time, so every implementation serialises its output itself and returns soon.
class UpdateReporter {
public:
    virtual ~UpdateReporter() = default;

    virtual void JobStarted(const std::string& device, const FwJob& job) = 0;
    virtual void JobMessage(const std::string& device, const FwJob& job, const std::string& text) = 0;
    virtual void JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) = 0;
    virtual void JobEnded(const std::string& device, const FwJob& job) = 0;
    // The terminal is taken by a question and free again: live output waits meanwhile.
    virtual void QuestionOpened() {}
    virtual void QuestionClosed() {}
    // After every worker has ended.
    virtual void Summary(const std::vector<DeviceResult>& results, bool interrupted) = 0;
};

enum class ReportStyle { kLines, kQuietLines, kTerminal, kJson };

// Writes to standard output.
std::unique_ptr<UpdateReporter> MakeReporter(ReportStyle style);

std::string_view PhaseName(FwPhase phase);
std::string_view OutcomeName(DeviceOutcome outcome);
