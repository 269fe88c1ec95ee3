/*
 * Feeds hand-made progress records to DescribeProgress and checks the phase text, percentage,
 * sending rate and seconds left that come out. No device or window is involved: the result follows
 * from the record, the image id and the seconds passed in. In both numbers of the estimate and in
 * the percentage, edge cases such as a zero total or no elapsed time have a defined result.
 */
#include "update/ui/FwProgressBarText.h"

#include <gtest/gtest.h>

#include "update/FwImageInfo.h"

namespace {

FwProgress Flashing(uint32_t flash_progress, int32_t total) {
    FwProgress progress;
    progress.phase = FwPhase::kFlashing;
    progress.hasStatus = true;
    progress.status.state = FW_STATE_FLASHING;
    progress.status.totalSize = total;
    progress.status.flashProgress = flash_progress;
    return progress;
}

// The phase stays kFlashing and 1900 of 2048 would give 92%, so a result of 100 shows that the
// device's state decides.
FwProgress Completed() {
    FwProgress progress = Flashing(1900, 2048);
    progress.status.state = FW_STATE_COMPLETED;
    return progress;
}

TEST(FwProgressBarTextTest, PhasesAndPercentagesStayWithinTheBar) {
    FwProgress upload;
    upload.phase = FwPhase::kUploading;
    upload.totalBytes = 1000;
    // 408 of 1000 is 40.8%, expected as 40: the percentage is rounded down.
    upload.bytesSent = 408;
    // The erasing flag is split off for the FPGA image only, leaving 512 of 2048, or 25%. A total
    // of 0 gives 0%, and -1 stands for a phase without a percentage.
    const struct {
        FwProgress progress;
        uint32_t image_id;
        const char* phase;
        int32_t percent;
    } cases[] = {
        {upload, 2, "sending data", 40},
        {Flashing(FwStatus::kErasingFlag | 512, 2048), kFpgaImageId, "erasing FPGA chip", 25},
        {Flashing(FwStatus::kErasingFlag | 512, 2048), 2, "writing to flash", 100},  // whole word, capped
        {Flashing(1024, 2048), 2, "writing to flash", 50},
        {Flashing(1024, 0), 2, "writing to flash", 0},
        {Flashing(4096, 2048), 4, "writing to flash", 100},
        {FwProgress{}, 1, "loading file", -1},
        {FwProgress{FwPhase::kFailed, 0, 0, false, {}}, 1, "failed", -1},
        {FwProgress{FwPhase::kDone, 0, 0, false, {}}, 1, "flashing completed", 100},
        {Completed(), 2, "flashing completed", 100},  // the device said so before the job ended
    };
    for (const auto& entry : cases) {
        const FwProgressView view = DescribeProgress(entry.progress, entry.image_id);
        EXPECT_EQ(view.phase, entry.phase);
        EXPECT_EQ(view.percent, entry.percent) << entry.phase;
    }
}

TEST(FwProgressBarTextTest, SendingTellsTheRateAndTheSecondsLeftOnceBytesWentOut) {
    const struct {
        const char* label;
        FwPhase phase;
        uint32_t sent;
        double seconds;
        double rate;
        // Remaining bytes divided by the rate, rounded up, or -1 when there is no estimate; 0
        // means everything was sent.
        int64_t left;
    } cases[] = {
        {"half in two seconds", FwPhase::kUploading, 5000, 2.0, 2500.0, 2},
        {"a part second is a whole one", FwPhase::kUploading, 3000, 1.0, 3000.0, 3},  // 7000 / 3000 = 2.33
        {"all sent", FwPhase::kUploading, 10000, 4.0, 2500.0, 0},
        {"nothing sent yet", FwPhase::kUploading, 0, 1.0, 0.0, -1},
        {"no time yet", FwPhase::kUploading, 5000, 0.0, 0.0, -1},
        {"not sending", FwPhase::kFinishing, 10000, 4.0, 0.0, -1},
    };
    for (const auto& c : cases) {
        FwProgress progress;
        progress.phase = c.phase;
        progress.totalBytes = 10000;
        progress.bytesSent = c.sent;
        const FwProgressView view = DescribeProgress(progress, 2, c.seconds);
        EXPECT_DOUBLE_EQ(view.bytes_per_second, c.rate) << c.label;
        EXPECT_EQ(view.seconds_left, c.left) << c.label;
    }
}

}  // namespace
