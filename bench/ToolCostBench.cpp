// What the update job costs its host, with the simulator in a process of its own so that
// this process's figures are the tool's alone: CPU time while the device flashes for 10 s
// (target under 1% of one core), and the peak memory of a 4 MiB FPGA upload (target under
// the image size plus 24 MiB). Run each benchmark in a process of its own (the peak is
// the process's).
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/SimProcess.h"
#include "update/FwThread.h"

namespace {

constexpr int32_t kArmSlot = 1;
constexpr int32_t kFpgaSlot = 3;
constexpr size_t kSmallImageBytes = 64 * 1024;
constexpr size_t kFpgaImageBytes = 0x400000;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kHeadroomMiB = 24.0;
constexpr const char* kFlashMs = "10000";

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string WriteImage(size_t bytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tool_cost_bench_" + std::to_string(getpid()) + ".bin");
    std::vector<char> image(bytes);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(0xFD + i % 5);
    }
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    return path.string();
}

// Notes process CPU time and wall time when the job starts waiting for the flash and when
// it is done.
class FlashClock : public FwObserver {
public:
    void OnThreadState(FwThreadState /*state*/) override {}
    void OnProgress(const FwProgress& progress) override {
        const std::lock_guard lock(mutex_);
        if (progress.phase == FwPhase::kFlashing && !flashing_) {
            flashing_ = true;
            cpu_start_ = CpuSeconds();
            wall_start_ = std::chrono::steady_clock::now();
        } else if (progress.phase == FwPhase::kDone && flashing_ && wall_seconds_ == 0.0) {
            cpu_seconds_ = CpuSeconds() - cpu_start_;
            wall_seconds_ =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
        }
    }
    double FlashCpuSeconds() const { return cpu_seconds_; }
    double WallSeconds() const { return wall_seconds_; }

private:
    std::mutex mutex_;
    bool flashing_ = false;
    double cpu_start_ = 0.0;
    std::chrono::steady_clock::time_point wall_start_;
    double cpu_seconds_ = 0.0;
    double wall_seconds_ = 0.0;
};

FwJob MakeJob(const std::string& path, int32_t slot, uint16_t port) {
    FwJob job{};
    job.SetHost("127.0.0.1");
    job.SetImagePath(path);
    job.slot = slot;
    job.port = port;
    return job;
}

void BM_CpuWhileFlashing(benchmark::State& state) {
    const SimProcess sim({"--flash-ms", kFlashMs});
    if (sim.Port() == 0) {
        state.SkipWithError("qdm05-sim did not start");
        return;
    }
    const std::string path = WriteImage(kSmallImageBytes);
    double percent = 0.0;
    for (auto _ : state) {
        FlashClock clock;
        FwJob job = MakeJob(path, kArmSlot, sim.Port());
        FwThread thread;
        thread.SetObserver(&clock);
        if (!thread.UpdateFirmware(job) || clock.WallSeconds() <= 0.0) {
            state.SkipWithError("the update failed");
            break;
        }
        percent = 100.0 * clock.FlashCpuSeconds() / clock.WallSeconds();
        state.counters["flash_wait_s"] = clock.WallSeconds();
    }
    state.counters["cpu_percent_of_core"] = percent;
    std::filesystem::remove(path);
}

void BM_UploadPeakMemory(benchmark::State& state) {
    const SimProcess sim({"--flash-ms", "0", "--erase-ms", "0"});
    if (sim.Port() == 0) {
        state.SkipWithError("qdm05-sim did not start");
        return;
    }
    const std::string path = WriteImage(kFpgaImageBytes);
    for (auto _ : state) {
        FwJob job = MakeJob(path, kFpgaSlot, sim.Port());
        FwThread thread;
        if (!thread.UpdateFirmware(job)) {
            state.SkipWithError("the update failed");
            break;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / kMiB;
    state.counters["bound_MiB"] = static_cast<double>(kFpgaImageBytes) / kMiB + kHeadroomMiB;
    std::filesystem::remove(path);
}

BENCHMARK(BM_CpuWhileFlashing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_UploadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
