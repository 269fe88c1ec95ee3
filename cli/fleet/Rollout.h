#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/output/UpdateReporter.h"
#include "cli/request/Waves.h"

class FleetUpdate;

// How a fleet run rolls out: in waves, each starting only when the one before has ended, and
// stopping itself once more devices failed than the limit allows.
struct RolloutOptions {
    std::vector<DeviceShare> waves;        // --waves, --canary; empty: one wave
    std::optional<DeviceShare> maxFailed;  // --max-failed; empty: 0 once waves are given

    bool Staged() const { return !waves.empty() || maxFailed.has_value(); }
};

// Where the devices of this run stand in the whole rollout: the rollout's device count and
// each run device's place in it, ascending. A resumed run (--state) keeps the devices already
// done in the count, so its waves are the first run's and it goes on where that one stopped.
struct RolloutPlaces {
    size_t total = 0;
    std::vector<size_t> places;
};

// all: one result per device; those not yet run (the devices of this run) are placed among
// every device when with_done, else among themselves only.
RolloutPlaces RolloutPlacesOf(const std::vector<DeviceResult>& all, bool with_done);

// Whether a device counts against --max-failed: failed, or left while it wrote its flash.
bool CountsAsFailed(const DeviceResult& result);

// Runs the fleet's devices wave by wave. When more devices failed than the limit, no device
// starts any more, the running ones finish, and every device not started reads why; returns
// that reason (empty when the rollout was not stopped). Without waves and a limit every
// device runs in one stage, as a plain fleet run does.
std::string RunRollout(FleetUpdate& fleet, int32_t parallel, const RolloutOptions& options,
                       const RolloutPlaces& places, std::vector<DeviceResult>& results,
                       UpdateReporter& reporter);
