/*
 * Turns one progress snapshot into the phase text, percentage and rate for the bar, keeping
 * nothing between calls. DescribeProgress chooses by phase; only uploading and flashing need the
 * device's or the job's byte counts, and their helpers pass them through BarPercent.
 */
#include "update/ui/FwProgressBarText.h"

#include <algorithm>
#include <cmath>

#include "update/FwImageInfo.h"

namespace {

constexpr int32_t kNoPercent = -1;
constexpr int32_t kFullPercent = 100;

// The device's own numbers may exceed the image or be nonsense; the bar stays in 0..100.
int32_t BarPercent(int64_t part, int64_t total) {
    // Also keeps a total of 0 from being divided by.
    if (total <= 0) {
        return 0;
    }
    // Multiplied in 64 bits before dividing, since 50,000,000 * 100 does not fit 32 bits. 300 of
    // 200 gives 150, clamped to 100.
    return static_cast<int32_t>(std::clamp<int64_t>(part * kFullPercent / total, 0, kFullPercent));
}

FwProgressView DescribeUpload(const FwProgress& progress, double seconds_uploading) {
    FwProgressView view{"sending data", BarPercent(progress.bytesSent, progress.totalBytes)};
    // With no time passed or nothing sent there is no rate, and the view keeps seconds_left at -1.
    if (seconds_uploading > 0 && progress.bytesSent > 0) {
        view.bytes_per_second = progress.bytesSent / seconds_uploading;
        // The comparison keeps the unsigned difference from wrapping to a huge remainder.
        const uint32_t left_bytes =
            progress.totalBytes > progress.bytesSent ? progress.totalBytes - progress.bytesSent : 0;
        // 1000 of 10000 bytes in 2 s make 500 bytes/s; the 9000 left take 18 s.
        view.seconds_left = static_cast<int64_t>(std::ceil(left_bytes / view.bytes_per_second));
    }
    return view;
}

FwProgressView DescribeFlashing(const FwProgress& progress, uint32_t image_id) {
    if (progress.hasStatus && progress.status.state == FW_STATE_COMPLETED) {
        return {"flashing completed", kFullPercent};
    }
    if (!progress.hasStatus || progress.status.state != FW_STATE_FLASHING) {
        return {"flashing", kNoPercent};
    }
    const FwStatus& status = progress.status;
    // The flag shares flashProgress with the count, so it is masked out before the percentage is
    // formed.
    if (image_id == kFpgaImageId && (status.flashProgress & FwStatus::kErasingFlag) != 0) {
        return {"erasing FPGA chip",
                BarPercent(status.flashProgress & ~FwStatus::kErasingFlag, status.totalSize)};
    }
    return {"writing to flash", BarPercent(status.flashProgress, status.totalSize)};
}

}  // namespace

FwProgressView DescribeProgress(const FwProgress& progress, uint32_t image_id, double seconds_uploading) {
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
            return DescribeUpload(progress, seconds_uploading);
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
