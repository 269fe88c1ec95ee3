#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/device/VerifyStep.h"
#include "cli/fleet/RebootQuestion.h"
#include "cli/output/UpdateReporter.h"
#include "cli/records/LogWriter.h"
#include "cli/request/UpdatePlan.h"
#include "io/PollEvent.h"
#include "update/FwSettings.h"

class FwThread;
class JobObserver;

// Runs the batches of many devices at once: up to `parallel` workers, each taking the next
// device and running its jobs in slot order, one FwThread per job with its own connection.
// A device's first failure ends its batch; the other devices go on. Every job uploads the
// plan's bytes of its image, read once for all, and appends its result to the log.
class FleetUpdate {
public:
    FleetUpdate(UpdatePlan plan, JobLog& log, UpdateReporter& reporter, RebootQuestion& question);

    void SetSettings(const FwSettings& settings) { settings_ = settings; }
    // --verify: each device is read before its first image and again after its last, after
    // its reboot within timeout_ms. 0 (the default): no verify.
    void SetVerify(int32_t timeout_ms) { verifyTimeoutMs_ = timeout_ms; }
    // --retries: a device that could not be reached before its first image went in is tried
    // up to `retries` more times, after pause_ms, doubled each time (RetryPauseMs).
    void SetRetries(int32_t retries, int32_t pause_ms) {
        retries_ = retries;
        retryPauseMs_ = pause_ms;
    }
    // Called on the device's worker after each device's batch has ended and been reported.
    void SetDeviceEnded(std::function<void(const DeviceResult&)> ended) { deviceEnded_ = std::move(ended); }
    // Runs the devices not yet taken, up to (not including) the plan's device end, into
    // results (one per device of the plan, in its order). Returns when every worker has
    // ended; a later stage goes on with the first device left.
    void RunStage(int32_t parallel, size_t end, std::vector<DeviceResult>& results);
    size_t DeviceCount() const { return plan_.devices.size(); }
    // The devices taken so far: the plan's first ones.
    size_t Taken() const { return nextDevice_.load(); }
    // Any thread: no further device starts; the running ones finish their batches.
    void Hold() { held_ = true; }
    bool Held() const { return held_; }
    bool Cancelled() const { return cancelled_; }
    // Any thread, on the first Ctrl-C: no further job starts, and every running job gets its
    // termination request (it fails without a finish item for an incomplete image) except
    // those whose device already writes its flash: they go on polling it until it reports the
    // end (within the flash time-out). Returns those devices.
    std::vector<std::string> StopAllButFlashing();
    // Any thread: every running job gets its termination request, flashing or not; a
    // flashing device's result is then unknown.
    void CancelAll();

private:
    void Work(size_t end, std::vector<DeviceResult>& results);
    // Every attempt the retries allow; the last one's result, with the attempts counted.
    DeviceResult RunAttempts(const DeviceBatch& planned);
    // unreached: its first job failed only because the device could not be reached.
    DeviceResult RunDevice(DeviceBatch& device, bool& unreached);
    // False when cancelled before the job could start. Logs the job's result. rebooted: the
    // job told the device to reboot.
    bool RunJob(const DeviceBatch& device, FwJob& job, FwJobOutcome& outcome, bool& rebooted);
    // The bytes checked for the job's image, read once for the run; null when the plan has none.
    std::shared_ptr<const std::vector<uint8_t>> PlannedBytes(const FwJob& job) const;
    DeviceLink LinkOf(const FwJob& job) const;
    void Verify(const std::string& device, const FwJob& job, VerifyRequest request, DeviceResult& result);

    UpdatePlan plan_;
    JobLog& log_;
    UpdateReporter& reporter_;
    RebootQuestion& question_;
    FwSettings settings_;
    int32_t verifyTimeoutMs_ = 0;
    int32_t retries_ = 0;
    int32_t retryPauseMs_ = 0;
    std::function<void(const DeviceResult&)> deviceEnded_;
    PollEvent verifyCancel_;  // set by the cancels: ends the verify readings and the retry pauses
    std::atomic<size_t> nextDevice_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> held_{false};
    std::mutex activeLock_;  // guards active_; orders the cancels against a job's start
    std::map<FwThread*, JobObserver*> active_;
    std::unique_ptr<SIO_ConnectionParams> serialLine_;  // set when the plan names a serial line
};
