#pragma once

#include <vector>

#include "cli/StateFile.h"
#include "cli/UpdatePlan.h"
#include "cli/UpdateReporter.h"

// Takes out of the plan every device the state file says already holds the plan's images.
// Returns one result per device of the plan as it was: the ones taken out read skipped, the
// others only carry their label until the run's results fill them in (WithRunResults).
std::vector<DeviceResult> DropUpdated(UpdatePlan& plan, const std::vector<StateRecord>& records);

// The run's results (one per device that was left in the plan, in its order) put in the
// places of the devices that ran: those still not run (the others were decided before).
std::vector<DeviceResult> WithRunResults(std::vector<DeviceResult> all, const std::vector<DeviceResult>& ran);
