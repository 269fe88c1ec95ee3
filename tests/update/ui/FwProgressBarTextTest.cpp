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

TEST(FwProgressBarTextTest, PhasesAndPercentagesStayWithinTheBar) {
    FwProgress upload;
    upload.phase = FwPhase::kUploading;
    upload.totalBytes = 1000;
    upload.bytesSent = 408;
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
    };
    for (const auto& entry : cases) {
        const FwProgressView view = DescribeProgress(entry.progress, entry.image_id);
        EXPECT_EQ(view.phase, entry.phase);
        EXPECT_EQ(view.percent, entry.percent) << entry.phase;
    }
}

}  // namespace
