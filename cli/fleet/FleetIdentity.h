#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/device/DeviceReading.h"
#include "cli/request/UpdatePlan.h"

class PollEvent;

// Every device of the plan read once before anything is sent, up to `parallel` at a time:
// one reading per device, in the plan's order (a device that cannot be read has its reason).
// A set abort event ends the readings at once.
std::vector<DeviceReading> ReadIdentities(const UpdatePlan& plan, int32_t parallel, const PollEvent* abort);

// Notes in each device of the plan the unit its update is decided on (identities: one per
// device, in the plan's order), so its jobs refuse another unit at that address. by_type: the
// images were chosen by the device type too (--manifest).
void NoteDecidedUnits(UpdatePlan& plan, const std::vector<DeviceReading>& identities, bool by_type);

// The refusal when two devices of the plan gave the same serial number: two names of one
// device (localhost:P and 127.0.0.1:P) would spoil each other's upload. Empty otherwise;
// devices that could not be read, or have no serial number, are not compared.
std::string FindSerialListedTwice(const UpdatePlan& plan, const std::vector<DeviceReading>& identities);
// The same for devices by label (labels and identities in one order).
std::string FindSerialListedTwice(const std::vector<std::string>& labels,
                                  const std::vector<DeviceReading>& identities);
