#include "cli/fleet/RetryPolicy.h"

#include <algorithm>

bool CouldNotReach(const FwJobOutcome& outcome) {
    if (outcome.cause != FwStopCause::kIoError) {
        return false;
    }
    switch (outcome.phase) {
        case FwPhase::kConnecting:
        case FwPhase::kReadingSerialNo:
        case FwPhase::kStarting:
        case FwPhase::kUploading:
            break;
        default:
            return false;  // the finish item may have gone out: the device may be flashing
    }
    switch (outcome.link.kind) {
        case LinkFailureKind::kRefused:
        case LinkFailureKind::kConnectFailed:
        case LinkFailureKind::kConnectTimedOut:
        case LinkFailureKind::kResetByDevice:
        case LinkFailureKind::kLost:
        case LinkFailureKind::kClosedByDevice:
            return true;
        default:
            return false;  // a name that does not resolve, or no socket: trying again will not help
    }
}

int32_t RetryPauseMs(int32_t first_ms, int32_t retry) {
    int64_t pause_ms = std::max(first_ms, 0);
    for (int32_t i = 1; i < retry && pause_ms < kMaxRetryPauseMs; ++i) {
        pause_ms *= 2;
    }
    return static_cast<int32_t>(std::min<int64_t>(pause_ms, kMaxRetryPauseMs));
}
