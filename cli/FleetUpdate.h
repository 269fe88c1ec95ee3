#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/LogWriter.h"
#include "cli/RebootQuestion.h"
#include "cli/UpdatePlan.h"
#include "cli/UpdateReporter.h"
#include "update/FwSettings.h"

class FwThread;

// Runs the batches of many devices at once: up to `parallel` workers, each taking the next
// device and running its jobs in slot order, one FwThread per job with its own connection.
// A device's first failure ends its batch; the other devices go on. Every job uploads the
// plan's bytes of its image, read once for all, and appends its result to the log.
class FleetUpdate {
public:
    FleetUpdate(UpdatePlan plan, JobLog& log, UpdateReporter& reporter, RebootQuestion& question);

    void SetSettings(const FwSettings& settings) { settings_ = settings; }
    // Returns when every worker has ended: one result per device, in the plan's order.
    std::vector<DeviceResult> Run(int32_t parallel);
    // Any thread: every running job gets its termination request (it fails without a finish
    // item for an incomplete image) and no further job starts.
    void CancelAll();

private:
    void Work(std::vector<DeviceResult>& results);
    DeviceResult RunDevice(DeviceBatch& device);
    // False when cancelled before the job could start.
    bool RunJob(const std::string& device, FwJob& job);

    UpdatePlan plan_;
    JobLog& log_;
    UpdateReporter& reporter_;
    RebootQuestion& question_;
    FwSettings settings_;
    std::atomic<size_t> nextDevice_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex activeLock_;  // guards active_ and orders CancelAll against a job's start
    std::set<FwThread*> active_;
    std::unique_ptr<SIO_ConnectionParams> serialLine_;  // set when the plan names a serial line
};
