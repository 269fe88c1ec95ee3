#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "cli/output/ForwardingReporter.h"
#include "cli/records/StateFile.h"

// Passes every report on to the reporter it wraps and appends each job's result to the state
// file as the job ends, so an interrupted run keeps what was done. A line that cannot be
// made durable is told once per reason, as a lost log line is.
class StateRecorder : public ForwardingReporter {
public:
    StateRecorder(UpdateReporter& inner, StateFile& state) : ForwardingReporter(inner), state_(state) {}

    void Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>& devices) override;
    void JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) override;
    // Records how the device's whole run ended: a device counts as done only by this record.
    void DeviceEnded(const DeviceResult& result) override;

    // Before the first job: the serial number each device (by label) gave when it was
    // identified; a record whose job read none is keyed by it, as the next run's check reads it.
    void SetSerialNumbers(std::map<std::string, std::string> serial_numbers) {
        serialNumbers_ = std::move(serial_numbers);
    }
    // Some result was not recorded.
    bool Lost() const;
    // Any thread: appends the record; one that cannot be made durable is told as not recorded.
    void Append(const StateRecord& record);

private:
    std::string SerialNoOf(const std::string& device, std::string_view read) const;

    StateFile& state_;
    std::map<std::string, std::string> sha256_;         // by image path; set before the first job
    std::map<std::string, std::string> serialNumbers_;  // by device label; set before the first job
    mutable std::mutex lock_;                           // guards told_
    std::set<std::string> told_;                        // reasons already told
};
