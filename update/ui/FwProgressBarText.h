#pragma once

#include <cstdint>
#include <string>

#include "update/FwObserver.h"

// What the progress bar under the message list shows for the newest progress of a job.
struct FwProgressView {
    std::string phase;     // "sending data", "writing to flash", ...
    int32_t percent = -1;  // 0..100, or -1 when the phase has no percentage
    // While sending, once bytes went out: bytes per second and whole seconds left (rounded
    // up); otherwise both 0 and seconds_left -1.
    double bytes_per_second = 0;
    int64_t seconds_left = -1;
};

// seconds_uploading: the time since the upload began, for the rate and the time left.
FwProgressView DescribeProgress(const FwProgress& progress, uint32_t image_id, double seconds_uploading = 0);
