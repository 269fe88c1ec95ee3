#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/Journal.h"
#include "sim/SimServer.h"
#include "tests/support/TempFolder.h"
#include "update/FwJob.h"
#include "update/FwObserver.h"
#include "update/FwOperator.h"
#include "update/FwOutcome.h"
#include "update/FwSettings.h"

namespace quality {

// A folder of its own, removed with everything in it.
using ScratchDir = testsupport::TempFolder;

// Waits for the job's end; a hook may run on the worker at a chosen flash poll or chunk.
class EndObserver : public FwObserver {
public:
    using Hook = std::function<void()>;

    void OnThreadState(FwThreadState state) override;
    void OnProgress(const FwProgress& progress) override;

    // Runs once on the worker when the phase is reached for the count-th time (from 1).
    void AtProgress(FwPhase phase, int32_t count, Hook hook);
    bool WaitEnded(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool has_ended_ = false;
    FwPhase hook_phase_ = FwPhase::kDone;
    int32_t hook_count_ = 0;
    int32_t seen_ = 0;
    Hook hook_;
};

class AnswerOperator : public FwOperator {
public:
    explicit AnswerOperator(bool answer) : answer_(answer) {}
    bool ConfirmReboot(std::string_view /*question*/) override { return answer_; }

private:
    const bool answer_;
};

// What one job did against the simulator.
struct JobOutcome {
    bool ended = false;  // within the bound given to RunJob
    bool succeeded = false;
    std::chrono::milliseconds elapsed{0};
    std::vector<std::string> messages;
    size_t finish_items = 0;  // finish requests the device accepted
    bool image_flashed = false;
    std::string log_line;  // the line the front ends append to their log, without time stamp
    FwJobOutcome job;      // how the job says it ended
};

// A job against one simulated device with short time-outs; the hook, when set, runs on the
// worker at that phase's given occurrence (and may cancel the job through the callback).
struct JobRun {
    int32_t slot = 0;
    std::vector<uint8_t> image;
    FwSettings settings;
    bool last_slot = false;
    bool serial_line = false;  // over the server's pseudo-terminal instead of TCP
    FwPhase hook_phase = FwPhase::kDone;
    int32_t hook_count = 0;
    std::function<void(sim::SimServer&, std::function<void()> cancel)> hook;
};

// The job's log line is appended to "update.log" in dir, as a front end does after each job.
JobOutcome RunJob(sim::SimServer& server, sim::Journal& journal, const JobRun& run,
                  std::chrono::milliseconds bound, const ScratchDir& dir);

// An image of the frame delimiters and their escape, every byte of it stuffed on the wire.
std::vector<uint8_t> StuffedImage(size_t bytes);

// How many seeds the random-device rows run: ZEL_RANDOM_DEVICE_SEEDS when set, else fallback
// (at most 3 in a sanitizer build).
uint32_t RandomDeviceSeeds(uint32_t fallback);

// A device that flashes in milliseconds.
sim::DeviceOptions QuickDevice();
FwSettings ShortTimeouts();

// Counts of the process's own open descriptors and threads, and its resident memory.
struct ProcessUsage {
    int32_t fds = 0;
    int32_t threads = 0;
    int64_t rss_kib = 0;
};
ProcessUsage ReadProcessUsage();
// The usage once descriptors and threads stopped changing: the simulator closes its side of
// a finished connection a moment after the job has ended.
ProcessUsage SettledProcessUsage();

}  // namespace quality
