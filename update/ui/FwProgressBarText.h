#pragma once

#include <cstdint>
#include <string>

#include "update/FwObserver.h"

// What the progress bar under the message list shows for the newest progress of a job.
struct FwProgressView {
    std::string phase;     // "sending data", "writing to flash", ...
    int32_t percent = -1;  // 0..100, or -1 when the phase has no percentage
};

FwProgressView DescribeProgress(const FwProgress& progress, uint32_t image_id);
