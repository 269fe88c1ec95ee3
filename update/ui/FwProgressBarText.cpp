#include "update/ui/FwProgressBarText.h"

#include <algorithm>

#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kNoPercent = -1;
constexpr int32_t kFullPercent = 100;

// The device's own numbers may exceed the image or be nonsense; the bar stays in 0..100.
int32_t BarPercent(int64_t part, int64_t total) {
    if (total <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(part * kFullPercent / total, 0, kFullPercent));
}

FwProgressView DescribeFlashing(const FwProgress& progress, uint32_t image_id) {
    if (!progress.hasStatus || progress.status.state != FW_STATE_FLASHING) {
        return {"flashing", kNoPercent};
    }
    const FwStatus& status = progress.status;
    if (image_id == kFpgaImageId && (status.flashProgress & FwStatus::kErasingFlag) != 0) {
        return {"erasing FPGA chip",
                BarPercent(status.flashProgress & ~FwStatus::kErasingFlag, status.totalSize)};
    }
    return {"writing to flash", BarPercent(status.flashProgress, status.totalSize)};
}

}  // namespace

FwProgressView DescribeProgress(const FwProgress& progress, uint32_t image_id) {
    switch (progress.phase) {
        case FwPhase::kLoading:
            return {"loading file", kNoPercent};
        case FwPhase::kConnecting:
            return {"connecting", kNoPercent};
        case FwPhase::kReadingSerialNo:
            return {"reading serial number", kNoPercent};
        case FwPhase::kStarting:
            return {"starting transfer", kNoPercent};
        case FwPhase::kUploading:
            return {"sending data", BarPercent(progress.bytesSent, progress.totalBytes)};
        case FwPhase::kFinishing:
            return {"image transfer completed", kFullPercent};
        case FwPhase::kFlashing:
            return DescribeFlashing(progress, image_id);
        case FwPhase::kDone:
            return {"flashing completed", kFullPercent};
        case FwPhase::kFailed:
            return {"failed", kNoPercent};
    }
    return {"", kNoPercent};
}
