#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/DeviceReading.h"
#include "cli/UpdatePlan.h"

class PollEvent;

// Every device of the plan read once before anything is sent, up to `parallel` at a time:
// one reading per device, in the plan's order (a device that cannot be read has its reason).
// A set abort event ends the readings at once.
std::vector<DeviceReading> ReadIdentities(const UpdatePlan& plan, int32_t parallel, const PollEvent* abort);

// The refusal when two devices of the plan gave the same serial number: two names of one
// device (localhost:P and 127.0.0.1:P) would spoil each other's upload. Empty otherwise;
// devices that could not be read, or have no serial number, are not compared.
std::string FindSerialListedTwice(const UpdatePlan& plan, const std::vector<DeviceReading>& identities);
