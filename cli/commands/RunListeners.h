#pragma once

#include <chrono>
#include <memory>

#include "cli/commands/UpdateDecision.h"
#include "cli/output/UpdateReporter.h"
#include "cli/records/StateRecorder.h"
#include "cli/records/Timeline.h"

// Who hears of an update's run, innermost first: the terminal (or the JSON events), the state
// file (--state), the timeline of an HTML report (--report FILE.html, phases taken as they
// happen).
class RunListeners {
public:
    RunListeners(const CliCommand& command, StateFile& state, const UpdateDecision& decided,
                 std::chrono::steady_clock::time_point started);
    RunListeners(const RunListeners&) = delete;
    RunListeners& operator=(const RunListeners&) = delete;

    // The outermost: every event of the run goes here.
    UpdateReporter& Reporter() { return *reporter_; }
    StateRecorder& State() { return recorder_; }
    bool DrawsTimeline() const { return reporter_ == &timeline_; }
    RunTimeline Timeline() const { return timeline_.Timeline(); }
    // A state file line was not written.
    bool Lost() const { return recorder_.Lost(); }

private:
    std::unique_ptr<UpdateReporter> terminal_;
    StateRecorder recorder_;
    TimelineRecorder timeline_;
    UpdateReporter* reporter_;
};
