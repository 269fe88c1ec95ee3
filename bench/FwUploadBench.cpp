#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "sim/Journal.h"
#include "sim/SimServer.h"
#include "uecp/FrameTraceFile.h"
#include "update/FwImageInfo.h"
#include "update/FwThread.h"

// The update job end to end against the simulator: a whole 4 MiB FPGA image (the largest
// image there is), uploaded with the job's own settings to a device whose flashing takes no
// time. The time is the whole job, with its fixed pauses after the last chunk and between
// the polls while the device flashes; upload_bytes_per_second counts only the transfer, from
// entering the upload to the last chunk's acknowledgement, status polls included.
namespace {

using Clock = std::chrono::steady_clock;

// Notes when the upload starts and when its last chunk is accepted; on the job's thread.
class UploadClock : public FwObserver {
public:
    void OnThreadState(FwThreadState /*state*/) override {}
    void OnProgress(const FwProgress& progress) override {
        if (progress.phase != FwPhase::kUploading) {
            return;
        }
        if (progress.bytesSent == 0) {
            start_ = Clock::now();
        } else if (progress.bytesSent == progress.totalBytes) {
            end_ = Clock::now();
        }
    }
    double Seconds() const { return std::chrono::duration<double>(end_ - start_).count(); }

private:
    Clock::time_point start_;
    Clock::time_point end_;
};

constexpr int32_t kFpgaSlot = 3;
constexpr size_t kImageBytes = 0x400000;

std::string WriteImage() {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fw_upload_bench_" + std::to_string(getpid()) + ".bin");
    std::vector<char> image(kImageBytes);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(0xFD + i % 5);  // frame delimiters among the data
    }
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    return path.string();
}

// The uploads of one benchmark; with traced, every frame also goes into a trace file, as
// zel-fwupdate --trace has it, so the two rates tell what the trace costs.
void RunUploads(benchmark::State& state, bool traced) {
    sim::Journal journal(sim::JournalMemory::kFileOnly);
    std::string error;
    const std::unique_ptr<sim::SimServer> server = StartInstantDevice(journal, error);
    if (server == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = WriteImage();
    const std::string trace_path = path + ".trace.jsonl";
    bool trace_failed = false;
    if (traced) {
        SetProcessFrameTrace(std::make_shared<FrameTraceFile>(
            trace_path, false, [&trace_failed](const std::string&) { trace_failed = true; }));
    }

    double upload_seconds = 0;
    for (auto _ : state) {
        FwJob job{};
        job.SetHost("127.0.0.1");
        job.SetImagePath(path);
        job.slot = kFpgaSlot;
        job.port = server->Port(0);
        FwThread thread;
        UploadClock clock;
        thread.SetObserver(&clock);
        if (!thread.UpdateFirmware(job)) {
            state.SkipWithError("the update failed");
            break;
        }
        upload_seconds += clock.Seconds();
    }
    const auto bytes = static_cast<double>(state.iterations()) * static_cast<double>(kImageBytes);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (upload_seconds > 0) {
        state.counters["upload_bytes_per_second"] = bytes / upload_seconds;
    }
    SetProcessFrameTrace(nullptr);  // the file is complete once its last user lets go
    if (trace_failed) {
        state.SkipWithError("the trace could not be written");
    }
    std::filesystem::remove(path);
    std::filesystem::remove(trace_path);
}

void BM_UploadFpgaImage(benchmark::State& state) {
    RunUploads(state, false);
}

void BM_UploadFpgaImageTraced(benchmark::State& state) {
    RunUploads(state, true);
}

BENCHMARK(BM_UploadFpgaImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadFpgaImageTraced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
