#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/device/DeviceReading.h"
#include "cli/output/UpdateReporter.h"
#include "cli/records/OutputPaths.h"
#include "cli/records/StateFile.h"
#include "cli/request/CliCommand.h"
#include "cli/request/UpdatePlan.h"

// What the update sends to whom, decided before the first job.
struct UpdateDecision {
    UpdatePlan plan;  // the devices that get images; refusal set: nothing may run
    // Who each device of the plan is, by label: its serial number (printable) for the state
    // file, its reading for the report's timeline.
    std::map<std::string, std::string> serialNumbers;
    std::map<std::string, DeviceReading> readings;
    // One per device of the command: those decided without a run (current, blocked, already
    // done) have ended; the others are filled in by the run.
    std::vector<DeviceResult> all;
    bool wavesCountDone = false;  // the devices done before (--state) keep their places in the waves
    std::string release;          // --manifest: what was trusted of it, stamped on every record
    std::string announcement;     // for standard output before the first job; may be empty
    std::vector<StateRecord> decidedRecords;  // for the state file: the images not sent and why
    int signal = 0;                           // a signal that cancelled the decision; 0: none
};

// Reads what the command names and decides: with --manifest each device's images by the
// versions read from it, else the slot options' images for every device, less the devices
// the state file (--state) says hold them already. Every file the run reads is checked
// against outputs; the state file is opened into state.
UpdateDecision DecideUpdate(const CliCommand& command, const std::vector<NamedPath>& outputs,
                            StateFile& state);
