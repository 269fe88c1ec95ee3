#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/UpdateReporter.h"

class FleetUpdate;

// Whether a canary device proves the images safe for the rest of the fleet: the one place
// that decides it, so a further condition (a verified version) joins here.
bool CanaryPassed(const DeviceResult& result);

// Runs the fleet's first `canaries` devices, then the rest only when every canary passed.
// Otherwise the rest stay not run, each with the reason; returns that reason (empty when the
// fleet went on or there was no canary stage). canaries 0 runs every device in one stage.
std::string RunWithCanary(FleetUpdate& fleet, int32_t parallel, int32_t canaries,
                          std::vector<DeviceResult>& results);
