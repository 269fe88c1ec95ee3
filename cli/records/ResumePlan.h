#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/device/DeviceReading.h"
#include "cli/output/UpdateReporter.h"
#include "cli/records/StateFile.h"
#include "cli/request/UpdatePlan.h"

// Takes out of the plan every device the state file says already holds the plan's images,
// known by the serial number it gave now (identities, one per device of the plan): a device
// that could not be read, or gives another serial number than its records, runs. Returns one
// result per device of the plan as it was: the ones taken out read skipped, the others only
// carry their label until the run's results fill them in (WithRunResults). verify: the run
// asks for --verify, so a done device must have passed one.
std::vector<DeviceResult> DropUpdated(UpdatePlan& plan, const std::vector<StateRecord>& records,
                                      const std::vector<DeviceReading>& identities, bool verify);

// Each device's serial number as read, printable, by label; for the state file's records.
std::map<std::string, std::string> SerialNumbers(const UpdatePlan& plan,
                                                 const std::vector<DeviceReading>& identities);

// The run's results (one per device that was left in the plan, in its order) put in the
// places of the devices that ran: those still not run (the others were decided before).
std::vector<DeviceResult> WithRunResults(std::vector<DeviceResult> all, const std::vector<DeviceResult>& ran);
