/*
 * Spreads the plan's devices over worker threads and gives each job a FwThread of its own. Run
 * starts the workers, Work claims devices by index, RunDevice walks one device's jobs, and RunJob
 * blocks until its JobObserver hears that the job's thread has ended. The workers share
 * nextDevice_, cancelled_ and, under activeLock_, the set of running threads that CancelAll walks.
 * Settings must be in place before Run, and nextDevice_ is not rewound, so an object serves a
 * single Run.
 */
#include "cli/FleetUpdate.h"

#include <condition_variable>
#include <thread>

#include "app/UpdateBatch.h"
#include "update/FwThread.h"

namespace {

// Passes one job's notifications to the reporter and lets its device worker wait for the end.
class JobObserver : public FwObserver {
public:
    JobObserver(UpdateReporter& reporter, const std::string& device, const FwJob& job, FwThread& thread)
        : reporter_(reporter), device_(device), job_(job), thread_(thread) {}

    void OnThreadState(FwThreadState state) override {
        if (state == FwThreadState::kEnd) {
            {
                // Set under the lock so that WaitForEnd cannot test ended_, miss the wake-up and
                // then sleep for good.
                const std::lock_guard<std::mutex> guard(lock_);
                ended_ = true;
            }
            wake_.notify_all();
        }
    }
    // Taken on the job's thread right away, so texts keep their order with the progress.
    void OnMessageAdded() override { PassMessages(); }
    void OnProgress(const FwProgress& progress) override { reporter_.JobProgress(device_, job_, progress); }

    void PassMessages() {
        for (const std::string& text : thread_.TakeMessages()) {
            reporter_.JobMessage(device_, job_, text);
        }
    }
    void WaitForEnd() {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate covers spurious wake-ups and a job that ended before the wait began.
        wake_.wait(guard, [this] { return ended_; });
    }

private:
    UpdateReporter& reporter_;
    const std::string& device_;
    const FwJob& job_;
    FwThread& thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool ended_ = false;
};

}  // namespace

FleetUpdate::FleetUpdate(UpdatePlan plan, JobLog& log, UpdateReporter& reporter, RebootQuestion& question)
    : plan_(std::move(plan)), log_(log), reporter_(reporter), question_(question) {
    if (plan_.serial) {
        serialLine_ = std::make_unique<SIO_ConnectionParams>(UseSerialLine(*plan_.serial));
    }
}

std::vector<DeviceResult> FleetUpdate::Run(int32_t parallel) {
    std::vector<DeviceResult> results(plan_.devices.size());
    // Labels are filled in first, so a device that no worker reaches is still named in the
    // results.
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].label = plan_.devices[i].label;
    }
    std::vector<std::thread> workers;
    // No more workers than devices: 3 devices with parallel 8 start 3 threads.
    const size_t count = std::min(plan_.devices.size(), static_cast<size_t>(parallel));
    for (size_t i = 0; i < count; ++i) {
        workers.emplace_back([this, &results] { Work(results); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return results;
}

void FleetUpdate::CancelAll() {
    // The flag is set and the running threads are cancelled under one lock, so a job is either in
    // active_ here or sees cancelled_ before it starts.
    const std::lock_guard<std::mutex> guard(activeLock_);
    cancelled_ = true;
    for (FwThread* thread : active_) {
        thread->Cancel();
    }
}

// The atomic increment gives each index to one worker, so results needs no lock. With 2 workers
// and 3 devices, the first to finish takes index 2. Cancellation is tested after the claim, so
// that device keeps its prefilled result.
void FleetUpdate::Work(std::vector<DeviceResult>& results) {
    // Each worker writes only the results of the devices it took.
    for (size_t i = nextDevice_++; i < plan_.devices.size() && !cancelled_; i = nextDevice_++) {
        results[i] = RunDevice(plan_.devices[i]);
    }
}

DeviceResult FleetUpdate::RunDevice(DeviceBatch& device) {
    DeviceResult result{device.label, {}, DeviceOutcome::kNotRun, {}};
    for (FwJob& job : device.jobs) {
        if (job.slot == FwJob::kNoSlot) {
            continue;
        }
        if (!RunJob(device.label, job)) {
            // Interrupted before this image: a device that had begun stays incomplete.
            if (result.outcome == DeviceOutcome::kOk) {
                result.outcome = DeviceOutcome::kFailed;
            }
            return result;
        }
        if (!job.SerialNo().empty()) {
            result.serialNo = job.SerialNo();
        }
        // Logged before success is tested, so failed jobs reach the log as well.
        log_.Append(JobResultText(job));
        if (job.succeeded == 0) {
            result.outcome = DeviceOutcome::kFailed;
            // On failure images names just the failing slot, replacing the list of slots that had
            // succeeded.
            result.images = GetSlotName(job.slot);
            return result;
        }
        result.outcome = DeviceOutcome::kOk;
        result.images += (result.images.empty() ? "" : ",") + std::string(GetSlotName(job.slot));
    }
    return result;
}

bool FleetUpdate::RunJob(const std::string& device, FwJob& job) {
    FwThread thread;
    JobObserver observer(reporter_, device, job, thread);
    DeviceRebootOperator reboot(question_, device);
    thread.SetJob(&job);
    thread.SetObserver(&observer);
    thread.SetOperator(&reboot);
    thread.SetSettings(settings_);
    if (serialLine_ != nullptr) {
        thread.SetSerialLine(*serialLine_);
    }
    for (const PlannedImage& image : plan_.images) {
        if (image.slot == job.slot) {
            thread.SetImage(image.bytes);
        }
    }
    {
        // Held from the test of cancelled_ to the insert into active_: otherwise CancelAll could
        // run in between and miss this thread. JobStarted comes before Create so that no message
        // of the job can precede its start.
        const std::lock_guard<std::mutex> guard(activeLock_);
        if (cancelled_) {
            return false;
        }
        reporter_.JobStarted(device, job);
        if (thread.Create(FwThread::kThreadName) != 0) {
            reporter_.JobEnded(device, job);
            return true;  // the record still says failed, and is logged so
        }
        active_.insert(&thread);
    }
    observer.WaitForEnd();
    {
        // Taken out of active_ before Destroy, so CancelAll cannot reach a thread that is being
        // torn down.
        const std::lock_guard<std::mutex> guard(activeLock_);
        active_.erase(&thread);
    }
    thread.Destroy();
    // Collects texts still queued when the thread ended, so that they come before the job's end is
    // reported.
    observer.PassMessages();
    reporter_.JobEnded(device, job);
    return true;
}
