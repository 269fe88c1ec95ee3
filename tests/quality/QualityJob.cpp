/*
 * Runs one real update job against a simulated device and collects what the worker, the device and
 * the log each show of it. RunJob writes the image to a file, starts the worker thread, waits on
 * an EndObserver for its end, then gathers messages, journal entries, flashed bytes and log text
 * into a JobOutcome. The remaining functions supply test inputs and settings or sample the
 * process's own resources. Serial runs share one global path, so they must not overlap.
 */
#include "tests/quality/QualityJob.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>
#include <thread>

#include "frontend/LogFile.h"
#include "frontend/UpdateBatch.h"
#include "io/SerialDevicePath.h"
#include "update/FwDeviceItems.h"
#include "update/FwThread.h"

namespace quality {

namespace {

constexpr std::chrono::milliseconds kCancelWait{30000};
constexpr int32_t kSerialBaud = 115200;
constexpr std::string_view kRssLabel = "VmRSS:";
constexpr int kDecimal = 10;
constexpr std::chrono::milliseconds kSettleSampleInterval{10};
constexpr int32_t kSettleSteadySamples = 20;
constexpr int32_t kSettleMaxSamples = 500;
// Used only where ZEL_FEWER_RANDOM_SEEDS is defined; the attribute keeps other builds free of an
// unused warning.
[[maybe_unused]] constexpr uint32_t kSanitizedSeeds = 3;

// The serial line a run over the simulator's pseudo-terminal opens, whatever port it names.
std::string g_serial_path;
std::string SimulatorLine(int /*port*/) {
    return g_serial_path;
}

// The text of the log's last line, without its "[date time] " stamp and line break.
std::string LastLogText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::string last;
    while (std::getline(file, line)) {
        last = line;
    }
    // The first "] " ends the stamp, and a line without one is kept whole. A file that is empty or
    // can't be read gives an empty text.
    const size_t text = last.find("] ");
    last = text == std::string::npos ? last : last.substr(text + 2);
    if (!last.empty() && last.back() == '\r') {
        last.pop_back();
    }
    return last;
}

// Leaves out names that begin with a dot and gives -1 when the folder can't be opened. For
// /proc/self/fd the count includes the descriptor opendir itself holds, the same one extra in each
// reading.
int32_t CountEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int32_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
    return count;
}

}  // namespace

void EndObserver::OnThreadState(FwThreadState state) {
    if (state != FwThreadState::kEnd) {
        return;
    }
    const std::lock_guard lock(mutex_);
    has_ended_ = true;
    ended_.notify_all();
}

// Runs the hook once, on the thread that reports progress, at the given count of reports in the
// chosen phase. The hook is taken out under the lock but run after its release, so it may block or
// call back into the observer without a deadlock.
void EndObserver::OnProgress(const FwProgress& progress) {
    Hook run;
    {
        const std::lock_guard lock(mutex_);
        if (!hook_ || progress.phase != hook_phase_) {
            return;
        }
        if (++seen_ != hook_count_) {
            return;
        }
        run = std::move(hook_);
        // A moved-from std::function is left in an unspecified state; setting null makes sure that
        // later reports find no hook.
        hook_ = nullptr;
    }
    run();
}

void EndObserver::AtProgress(FwPhase phase, int32_t count, Hook hook) {
    const std::lock_guard lock(mutex_);
    hook_phase_ = phase;
    hook_count_ = count;
    seen_ = 0;
    hook_ = std::move(hook);
}

bool EndObserver::WaitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The flag stays set once the job has ended, so a wait that starts late returns at once.
    return ended_.wait_for(lock, timeout, [this] { return has_ended_; });
}

JobOutcome RunJob(sim::SimServer& server, sim::Journal& journal, const JobRun& run,
                  std::chrono::milliseconds bound, const ScratchDir& dir) {
    FwJob job{};
    job.SetHost("127.0.0.1");
    job.SetImagePath(dir.Write("slot" + std::to_string(run.slot) + ".bin", run.image));
    job.slot = run.slot;
    job.port = server.Port(0);
    job.isLastSlot = run.last_slot ? 1 : 0;

    // Declared before the thread, which is handed pointers to them, so that they outlive it on
    // every return path.
    EndObserver observer;
    AnswerOperator person(true);
    FwThread thread;
    if (run.hook) {
        observer.AtProgress(run.hook_phase, run.hook_count,
                            [&server, &thread, &run] { run.hook(server, [&thread] { thread.Cancel(); }); });
    }
    thread.SetJob(&job);
    thread.SetObserver(&observer);
    thread.SetOperator(&person);
    thread.SetSettings(run.settings);
    SerialPathSource previous_lines = nullptr;
    if (run.serial_line) {
        g_serial_path = server.SerialPath();
        previous_lines = SetSerialPathSource(&SimulatorLine);
        thread.SetSerialLine(SIO_ConnectionParams(1, kSerialBaud));
    }

    JobOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    if (thread.Create(FwThread::kThreadName) != 0) {
        return outcome;
    }
    outcome.ended = observer.WaitEnded(bound);
    outcome.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The run already counts as not ended here. The cancel and the second wait only give the
    // worker up to 30 seconds to stop before Destroy; the elapsed time keeps the first wait alone.
    if (!outcome.ended) {
        thread.Cancel();
        observer.WaitEnded(kCancelWait);
    }
    thread.Destroy();
    if (run.serial_line) {
        SetSerialPathSource(previous_lines);
    }
    outcome.messages = thread.TakeMessages();
    outcome.job = thread.GetOutcome();
    outcome.succeeded = job.succeeded == 1;
    for (const sim::JournalEntry& entry : journal.Events("request")) {
        // Requests marked as refused don't count as finish items.
        outcome.finish_items +=
            entry.Number("data_id") == DATA_ID_FW_FINISH && !entry.Number("refused") ? 1 : 0;
    }
    const std::optional<std::vector<uint8_t>> flashed = server.Device(0).FlashedImage(run.slot);
    // An empty slot counts as not flashed; otherwise the bytes must match the whole image.
    outcome.image_flashed = flashed.has_value() && *flashed == run.image;
    const std::string log = dir.File("update.log");
    WriteLogLineTo(log, JobResultText(job));
    outcome.log_line = LastLogText(log);
    return outcome;
}

std::vector<uint8_t> StuffedImage(size_t bytes) {
    std::vector<uint8_t> image(bytes);
    for (size_t i = 0; i < image.size(); ++i) {
        // The bytes cycle through FD, FE, FF, 00 and 01: at i = 3 the sum is 0x100, which the cast
        // cuts to 0.
        image[i] = static_cast<uint8_t>(0xFD + i % 5);
    }
    return image;
}

uint32_t RandomDeviceSeeds(uint32_t fallback) {
    const char* text = std::getenv("ZEL_RANDOM_DEVICE_SEEDS");
    // Text that is unset, zero or not a number gives 0 and leaves the choice to the fallback.
    const unsigned long seeds = text != nullptr ? std::strtoul(text, nullptr, kDecimal) : 0;
    if (seeds > 0) {
        return static_cast<uint32_t>(seeds);
    }
#ifdef ZEL_FEWER_RANDOM_SEEDS
    // Lowers a fallback of 20 to 3 but leaves 2 alone; a count from the environment isn't capped.
    return std::min(fallback, kSanitizedSeeds);
#else
    return fallback;
#endif
}

sim::DeviceOptions QuickDevice() {
    sim::DeviceOptions device;
    device.flash_ms = 20;
    device.erase_ms = 10;
    device.reboot_ms = 200;
    return device;
}

FwSettings ShortTimeouts() {
    FwSettings settings;
    settings.connect_timeout_ms = 1000;
    // Fault rows depend on this value: acknowledgements 50 ms late must still pass, and those 1500
    // ms late must fail.
    settings.read_timeout_ms = 500;
    settings.send_timeout_ms = 500;
    settings.upload_poll_interval_ms = 0;
    settings.last_chunk_pause_ms = 1;
    settings.flash_poll_pause_ms = 5;
    settings.status_retry_pause_ms = 1;
    return settings;
}

ProcessUsage ReadProcessUsage() {
    ProcessUsage usage;
    usage.fds = CountEntries("/proc/self/fd");
    usage.threads = CountEntries("/proc/self/task");
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(kRssLabel, 0) == 0) {
            usage.rss_kib = std::strtoll(line.c_str() + kRssLabel.size(), nullptr, kDecimal);
        }
    }
    return usage;
}

ProcessUsage SettledProcessUsage() {
    ProcessUsage last = ReadProcessUsage();
    int32_t steady = 0;
    for (int32_t i = 0; i < kSettleMaxSamples && steady < kSettleSteadySamples; ++i) {
        std::this_thread::sleep_for(kSettleSampleInterval);
        const ProcessUsage now = ReadProcessUsage();
        // A change in descriptors or threads starts the count again; memory isn't compared. Twenty
        // equal samples 10 ms apart end the loop after about 200 ms at best, and after 500
        // samples, about 5 seconds, the last reading is returned whether settled or not.
        steady = now.fds == last.fds && now.threads == last.threads ? steady + 1 : 0;
        last = now;
    }
    return last;
}

}  // namespace quality
