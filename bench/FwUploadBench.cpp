#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/Journal.h"
#include "sim/SimServer.h"
#include "update/FwImageInfo.h"
#include "update/FwThread.h"

// The update job end to end against the simulator: a whole 4 MiB FPGA image (the largest
// image there is), uploaded with the job's own settings to a device whose flashing takes no
// time, so the figure is the transfer and its status polls.
namespace {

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

void BM_UploadFpgaImage(benchmark::State& state) {
    sim::Journal journal(false);
    sim::ServerOptions options;
    options.port = 0;
    options.device.flash_ms = 0;
    options.device.erase_ms = 0;
    sim::SimServer server(options, journal);
    std::string error;
    if (!server.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = WriteImage();

    for (auto _ : state) {
        FwJob job{};
        job.SetHost("127.0.0.1");
        job.SetImagePath(path);
        job.slot = kFpgaSlot;
        job.port = server.Port(0);
        FwThread thread;
        if (!thread.UpdateFirmware(job)) {
            state.SkipWithError("the update failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
    std::filesystem::remove(path);
}

BENCHMARK(BM_UploadFpgaImage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
