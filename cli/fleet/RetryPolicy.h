#pragma once

#include <cstdint>

#include "update/FwOutcome.h"

// Whether a device's job failed only because the device could not be reached: the connection
// was refused, timed out or dropped before the image was whole at the device (no finish item
// went out). Such a device may be tried again; one that failed in any other way, or after an
// image went in, needs a person.
bool CouldNotReach(const FwJobOutcome& outcome);

// The pause before retry number `retry` (from 1): first_ms, doubled each time, at most
// kMaxRetryPauseMs.
constexpr int32_t kMaxRetryPauseMs = 300000;  // 5 minutes
int32_t RetryPauseMs(int32_t first_ms, int32_t retry);
