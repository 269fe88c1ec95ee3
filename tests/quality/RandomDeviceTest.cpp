// Devices picked at random from all the protocol leaves to a device (their own frame counter
// from any start, the status record's free words filled, their own values in the data answers'
// echoed fields, the last chunk counted late, acknowledgements delayed within the read
// time-out), one combination per seed, through the desktop tool's update job for every slot,
// over TCP and, for the first seeds, over the serial line. Every one must update with the image
// written equal and without a single wait that ran out its time-out, as the engine counts them.
// A failing seed names what the device picked, as the simulator's options that replay it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/FwFailureReason.h"
#include "sim/RandomFreedoms.h"
#include "tests/quality/QualityJob.h"
#include "tests/support/SimRig.h"
#include "update/FwImageInfo.h"

namespace {

using std::chrono::milliseconds;

constexpr size_t kImageBytes = 1000;  // five chunks
constexpr milliseconds kHangBound{30000};
constexpr uint32_t kSeeds = 16;
constexpr uint32_t kSerialSeeds = 3;
// Long beside the device's delays, which stay within a third of it.
constexpr int32_t kReadTimeoutMs = 1500;
constexpr int32_t kRereadPauseMs = 20;

FwSettings RandomDeviceSettings() {
    FwSettings settings = quality::ShortTimeouts();
    settings.read_timeout_ms = kReadTimeoutMs;
    settings.last_chunk_pause_ms = kRereadPauseMs;
    return settings;
}

TEST(RandomDevices, TheDesktopJobUpdatesEverySlotWithoutATimeOutWaitedOut) {
    quality::ScratchDir dir;
    const std::vector<uint8_t> image = quality::StuffedImage(kImageBytes);
    const uint32_t seeds = quality::RandomDeviceSeeds(kSeeds);
    std::string table =
        "| seed | device | line | slots OK | time-outs waited out | ms |\n|---|---|---|---|---|---|\n";
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        sim::DeviceOptions device = quality::QuickDevice();
        sim::PickFreedoms(seed, 0, sim::BoundsWithin(kReadTimeoutMs), device);
        const std::string picked = sim::FreedomsText(device);
        for (const bool serial : {false, true}) {
            if (serial && seed > kSerialSeeds) {
                continue;
            }
            const char* line = serial ? "serial" : "TCP";
            int32_t slots_ok = 0;
            int32_t timeouts = 0;
            milliseconds elapsed{0};
            for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " (" + picked + ") / " +
                             std::string(GetSlotName(slot)) + " / " + line);
                testsupport::SimRig rig(
                    device, serial ? testsupport::RigLine::kTcpAndSerial : testsupport::RigLine::kTcpOnly);
                ASSERT_TRUE(rig.Started());
                quality::JobRun run;
                run.slot = slot;
                run.image = image;
                run.settings = RandomDeviceSettings();
                run.serial_line = serial;
                const quality::JobOutcome outcome =
                    quality::RunJob(rig.Server(), rig.Journal(), run, kHangBound, dir);
                EXPECT_TRUE(outcome.succeeded) << "reason: " << FailureReason(outcome.job, "en");
                EXPECT_TRUE(outcome.image_flashed);
                EXPECT_EQ(outcome.finish_items, 1U);
                EXPECT_EQ(outcome.job.timeoutsWaited, 0);
                slots_ok += outcome.succeeded && outcome.image_flashed ? 1 : 0;
                timeouts += outcome.job.timeoutsWaited;
                elapsed += outcome.elapsed;
            }
            table += "| " + std::to_string(seed) + " | " + picked + " | " + line + " | " +
                     std::to_string(slots_ok) + " | " + std::to_string(timeouts) + " | " +
                     std::to_string(elapsed.count()) + " |\n";
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
