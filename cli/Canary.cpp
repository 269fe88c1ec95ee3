/*
 * Runs a fleet in two stages over one result list: first the canaries, then all devices if each
 * canary passed. Otherwise the first failure found becomes the reason of every later device.
 */
#include "cli/Canary.h"

#include <algorithm>

#include "cli/FleetUpdate.h"

bool CanaryPassed(const DeviceResult& result) {
    return result.outcome == DeviceOutcome::kOk;
}

std::string RunWithCanary(FleetUpdate& fleet, int32_t parallel, int32_t canaries,
                          std::vector<DeviceResult>& results) {
    // Negative counts become 0 before the cast, and 5 canaries of 3 devices become 3.
    const size_t stage_end = std::min(fleet.DeviceCount(), static_cast<size_t>(std::max(canaries, 0)));
    fleet.RunStage(parallel, stage_end, results);
    std::string why;
    for (size_t i = 0; i < stage_end && why.empty(); ++i) {
        if (!CanaryPassed(results[i])) {
            why = "canary " + results[i].label + " did not succeed (" +
                  std::string(OutcomeName(results[i].outcome)) +
                  (results[i].reason.empty() ? "" : ": " + results[i].reason) + ")";
        }
    }
    if (why.empty()) {
        fleet.RunStage(parallel, fleet.DeviceCount(), results);
        return why;
    }
    for (size_t i = stage_end; i < results.size(); ++i) {
        results[i].reason = "not started: " + why;
    }
    return why;
}
