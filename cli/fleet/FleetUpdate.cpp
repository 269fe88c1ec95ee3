/*
 * Updates the devices of a plan in parallel, stage by stage. RunStage starts workers, each of
 * which draws devices in Work; RunAttempts repeats a device that could not be reached, RunDevice
 * runs its images in order with the readings around them, and RunJob runs one image on its own
 * FwThread while a JobObserver relays its notifications. CancelAll and StopAllButFlashing may come
 * from another thread: they reach running jobs through active_, and pauses and verify readings
 * through verifyCancel_.
 */
#include "cli/fleet/FleetUpdate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "cli/fleet/RetryPolicy.h"
#include "frontend/FwFailureReason.h"
#include "frontend/UpdateBatch.h"
#include "update/FwThread.h"

// Passes one job's notifications to the reporter and lets its device worker wait for the end.
class JobObserver : public FwObserver {
public:
    // Keeps references only: the reporter, label, job and thread must outlive the observer.
    JobObserver(UpdateReporter& reporter, const std::string& device, const FwJob& job, FwThread& thread)
        : reporter_(reporter), device_(device), job_(job), thread_(thread) {}

    void OnThreadState(FwThreadState state) override {
        if (state == FwThreadState::kEnd) {
            {
                // Set under the lock, so the end cannot slip in between the waiter's check of
                // ended_ and its sleep.
                const std::lock_guard<std::mutex> guard(lock_);
                ended_ = true;
            }
            wake_.notify_all();
        }
    }
    // Taken on the job's thread right away, so texts keep their order with the progress.
    void OnMessageAdded() override { PassMessages(); }
    // Stores the phase for Flashing, which another thread may ask for, and calls the reporter
    // after releasing the lock so that a slow report does not hold that thread up.
    void OnProgress(const FwProgress& progress) override {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            phase_ = progress.phase;
        }
        reporter_.JobProgress(device_, job_, progress);
    }

    // Runs on the job's thread for each notice, and once more from RunJob when that thread is
    // done.
    void PassMessages() {
        for (const std::string& text : thread_.TakeMessages()) {
            reporter_.JobMessage(device_, job_, text);
        }
    }
    // Returns at once if the job ended before the call, since the condition is tested before
    // sleeping.
    void WaitForEnd() {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return ended_; });
    }
    // The finish item went out or the device writes its flash: stopping the job now would
    // not stop the device.
    bool Flashing() {
        const std::lock_guard<std::mutex> guard(lock_);
        return phase_ == FwPhase::kFinishing || phase_ == FwPhase::kFlashing;
    }
    const std::string& Device() const { return device_; }

private:
    UpdateReporter& reporter_;
    const std::string& device_;
    const FwJob& job_;
    FwThread& thread_;
    // Guards ended_ and phase_, which the job's thread writes and other threads read.
    std::mutex lock_;
    std::condition_variable wake_;
    bool ended_ = false;
    FwPhase phase_ = FwPhase::kLoading;
};

FleetUpdate::FleetUpdate(UpdatePlan plan, JobLog& log, UpdateReporter& reporter, RebootQuestion& question)
    : plan_(std::move(plan)), log_(log), reporter_(reporter), question_(question) {
    if (plan_.serial) {
        serialLine_ = std::make_unique<SIO_ConnectionParams>(UseSerialLine(*plan_.serial));
    }
}

// Handles devices from nextDevice_ up to but not including end and returns when its workers have
// finished. The results must already have an entry for each of these devices, as workers write by
// index.
void FleetUpdate::RunStage(int32_t parallel, size_t end, std::vector<DeviceResult>& results) {
    std::vector<std::thread> workers;
    // The inner min keeps the unsigned subtraction from wrapping when the counter is already at or
    // past end. With end 10, next device 8 and parallel 4, two workers start.
    const size_t count = std::min(end - std::min(end, nextDevice_.load()), static_cast<size_t>(parallel));
    for (size_t i = 0; i < count; ++i) {
        workers.emplace_back([this, end, &results] { Work(end, results); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void FleetUpdate::CancelAll() {
    const std::lock_guard<std::mutex> guard(activeLock_);
    // Set under activeLock_, the lock RunJob holds from its check of the flag until its job is in
    // active_. A job therefore either sees the flag and does not start, or is found in the loop
    // below.
    cancelled_ = true;
    verifyCancel_.Set();
    for (const auto& [thread, observer] : active_) {
        thread->Cancel();
    }
}

// Returns the labels of the devices left to finish. Flashing takes the observer's lock while
// activeLock_ is held, so code that holds an observer's lock must not ask for activeLock_.
std::vector<std::string> FleetUpdate::StopAllButFlashing() {
    const std::lock_guard<std::mutex> guard(activeLock_);
    cancelled_ = true;
    verifyCancel_.Set();
    std::vector<std::string> flashing;
    for (const auto& [thread, observer] : active_) {
        if (observer->Flashing()) {
            flashing.push_back(observer->Device());
        } else {
            thread->Cancel();
        }
    }
    return flashing;
}

void FleetUpdate::Work(size_t end, std::vector<DeviceResult>& results) {
    // Each worker writes only the results of the devices it took. A device is taken only below
    // the stage's end, so the next stage starts with the first device left.
    while (!cancelled_ && !held_) {
        size_t i = nextDevice_.load();
        // A failed exchange reloads i, so the bound is tested again on each round. A plain
        // increment would push the counter past end, and the next stage would then skip devices.
        while (i < end && !nextDevice_.compare_exchange_weak(i, i + 1)) {
        }
        if (i >= end) {
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        results[i] = RunAttempts(plan_.devices[i]);
        // Covers the attempts and the pauses between them.
        results[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reporter_.DeviceEnded(results[i]);
        // Runs on the worker's thread, so calls for different devices may overlap.
        if (deviceEnded_) {
            deviceEnded_(results[i]);
        }
    }
}

// Makes at most retries_ + 1 attempts: with retries_ at 2, the third attempt is returned whatever
// its result.
DeviceResult FleetUpdate::RunAttempts(const DeviceBatch& planned) {
    DeviceResult result;
    for (int32_t attempt = 1;; ++attempt) {
        // The pause before attempt 2 is asked for as number 1; the first attempt has none.
        const int32_t pause_ms = attempt > 1 ? RetryPauseMs(retryPauseMs_, attempt - 1) : 0;
        // A cancel during the pause leaves the device with the attempt before's result.
        if (pause_ms > 0 && verifyCancel_.Wait(pause_ms)) {
            return result;
        }
        if (retries_ > 0) {
            reporter_.Attempt(
                {planned.label, attempt, retries_ + 1, pause_ms, attempt > 1 ? result.reason : ""});
        }
        DeviceBatch device = planned;  // each attempt starts from the plan's records
        bool unreached = false;
        result = RunDevice(device, unreached);
        result.attempts = attempt;
        // Only a device that could not be reached for its first image is tried again; another
        // failure stands.
        if (!unreached || attempt > retries_ || cancelled_) {
            return result;
        }
    }
}

// Stops at the first image that fails, so later ones are not sent. Sets unreached only for a
// failed job and otherwise leaves it alone, so the caller must clear it beforehand.
DeviceResult FleetUpdate::RunDevice(DeviceBatch& device, bool& unreached) {
    DeviceResult result{device.label, {}, DeviceOutcome::kNotRun, {}, {}, 0};
    const FwJob* last = nullptr;
    bool rebooted = false;
    VerifyRequest verify;
    for (FwJob& job : device.jobs) {
        if (job.slot == FwJob::kNoSlot) {
            continue;
        }
        // Happens once, ahead of the first image: last is set by the first success, and a failure
        // leaves the function.
        if (verifyTimeoutMs_ > 0 && last == nullptr && !cancelled_) {
            verify.before = ReadDeviceAt(LinkOf(job), &verifyCancel_);
            verify.beforeAtMs = VerifyClockMs();
            const std::string other =
                verify.before.Read()
                    ? OtherUnitReason(device.decided, verify.before.serialNo, verify.before.deviceType)
                    : std::string();
            // Another unit is refused before an image is sent. If the reading failed there is
            // nothing to compare, and the update goes on with the serial number check given to the
            // job.
            if (!other.empty()) {
                result.outcome = DeviceOutcome::kFailed;
                result.images = GetSlotName(job.slot);
                result.serialNo = verify.before.serialNo;
                result.reason = other;
                return result;
            }
        }
        FwJobOutcome outcome;
        if (!RunJob(device, job, outcome, rebooted)) {
            // Interrupted before this image: a device that had begun stays incomplete.
            if (result.outcome == DeviceOutcome::kOk) {
                // If no image had gone in, the outcome stays kNotRun.
                result.outcome = DeviceOutcome::kCancelled;
                outcome.cause = FwStopCause::kCancelled;
                result.reason = FailureReason(outcome, kReasonLanguage);
            }
            return result;
        }
        // An image that reports no serial number leaves the one from an earlier image in place.
        if (!outcome.serialNo.empty()) {
            result.serialNo = outcome.serialNo;
        }
        if (job.succeeded == 0) {
            // Once an image has gone in, a lost connection no longer counts as unreached, so the
            // device is not started over.
            unreached = last == nullptr && CouldNotReach(outcome);
            result.outcome = OutcomeOf(job, outcome);
            result.images = GetSlotName(job.slot);
            result.reason = outcome.cause == FwStopCause::kOtherDevice
                                ? OtherUnitReason(device.decided, outcome.serialNo, std::nullopt)
                                : FailureReason(outcome, kReasonLanguage);
            return result;
        }
        result.outcome = DeviceOutcome::kOk;
        result.images += (result.images.empty() ? "" : ",") + std::string(GetSlotName(job.slot));
        verify.images.emplace_back(GetSlotName(job.slot));
        last = &job;
    }
    if (result.outcome == DeviceOutcome::kOk) {
        // Tells of the last job, since RunJob sets rebooted anew after each job that ran.
        result.reboot = rebooted ? RebootState::kRebooted : RebootState::kPending;
    }
    if (verifyTimeoutMs_ > 0 && last != nullptr) {
        verify.rebooted = rebooted;
        verify.timeoutMs = verifyTimeoutMs_;
        for (const ExpectedVersion& version : device.expected) {
            verify.expected[version.image] = version.version;
        }
        Verify(device.label, *last, std::move(verify), result);
    }
    return result;
}

DeviceLink FleetUpdate::LinkOf(const FwJob& job) const {
    return LinkOfJob(job, serialLine_.get());
}

// Changes the outcome only when the verify fails; otherwise the kOk of the jobs stands.
void FleetUpdate::Verify(const std::string& device, const FwJob& job, VerifyRequest request,
                         DeviceResult& result) {
    const VerifyReport report = VerifyAfterUpdate(LinkOf(job), std::move(request), verifyCancel_);
    if (cancelled_ && report.Failed() && !report.after.Read()) {
        // Interrupted before the device could be read: its images went in all the same.
        result.verify = kVerifyInterrupted;
        return;
    }
    reporter_.Verified(device, job, report);
    result.verify = OutcomeName(report.Failed() ? DeviceOutcome::kFailed : DeviceOutcome::kOk);
    result.versions = VersionsText(report);
    if (report.Failed()) {
        result.outcome = cancelled_ ? DeviceOutcome::kCancelled : DeviceOutcome::kFailed;
        result.reason = report.reason;
    }
}

// Shares the plan's buffer instead of copying it. Null makes RunJob end the job as unreadable.
std::shared_ptr<const std::vector<uint8_t>> FleetUpdate::PlannedBytes(const FwJob& job) const {
    for (const PlannedImage& image : plan_.images) {
        // A manifest may name two images of one slot for different device types.
        if (image.slot == job.slot && image.path == job.ImagePath()) {
            return image.bytes;
        }
    }
    return nullptr;
}

// Returns false only when a cancel came before the job began. A job that fails or cannot start
// still returns true, with the details in outcome and job.
bool FleetUpdate::RunJob(const DeviceBatch& batch, FwJob& job, FwJobOutcome& outcome, bool& rebooted) {
    const std::string& device = batch.label;
    FwThread thread;
    JobObserver observer(reporter_, device, job, thread);
    DeviceRebootOperator reboot(question_, device);
    thread.SetJob(&job);
    thread.SetObserver(&observer);
    thread.SetOperator(&reboot);
    thread.SetSettings(settings_);
    thread.SetExpectedSerialNo(batch.decided.serialNo);
    if (serialLine_ != nullptr) {
        thread.SetSerialLine(*serialLine_);
    }
    // Only the bytes the plan checked are ever sent: a job never reads its file again.
    std::shared_ptr<const std::vector<uint8_t>> bytes = PlannedBytes(job);
    if (bytes == nullptr) {
        outcome.cause = FwStopCause::kFileUnreadable;
    }
    thread.SetImage(std::move(bytes));
    {
        // Held across the check, the start and the entry in active_, so a cancel cannot fall
        // between them. The reporter is called under it too and must not call back into CancelAll
        // or StopAllButFlashing.
        const std::lock_guard<std::mutex> guard(activeLock_);
        if (cancelled_) {
            return false;
        }
        reporter_.JobStarted(device, job);
        // Without the plan's bytes no thread is created, and the job is reported as ended at once.
        if (outcome.cause != FwStopCause::kNone || thread.Create(FwThread::kThreadName) != 0) {
            reporter_.JobEnded(device, job, outcome);
            log_.Append(JobResultText(job));  // the record still says failed, and is logged so
            return true;
        }
        active_.emplace(&thread, &observer);
    }
    observer.WaitForEnd();
    thread.Destroy();
    outcome = thread.GetOutcome();
    // A confirmed reboot counts only if the image went in.
    rebooted = reboot.Confirmed() && job.succeeded != 0;
    // Picks up texts still waiting, so that they reach the reporter before the end of the job.
    observer.PassMessages();
    reporter_.JobEnded(device, job, outcome);
    {
        // Must happen before returning: active_ points to the thread and observer on this stack,
        // and a later cancel would otherwise use them after they are gone.
        const std::lock_guard<std::mutex> guard(activeLock_);
        active_.erase(&thread);
    }
    log_.Append(JobResultText(job));
    return true;
}
