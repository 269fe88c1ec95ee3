#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/device/Inventory.h"
#include "cli/manifest/FleetDecision.h"
#include "cli/manifest/Manifest.h"

// One device of a plan: what it told and what it gets.
struct PlannedDevice {
    InventoryEntry entry;
    DeviceDecision decision;
};

// Reads every device, up to `parallel` at once (as the inventory does; nothing is written to
// a device), and decides per device and image with DecideDevice. Keeps the devices' order.
std::vector<PlannedDevice> PlanFleet(const std::vector<DeviceAddress>& devices, const Manifest& manifest,
                                     const DecisionRules& rules, int32_t parallel);

// How many devices got each decision.
struct PlanCounts {
    size_t update = 0;
    size_t current = 0;
    size_t blocked = 0;
    size_t unreachable = 0;
};
PlanCounts CountDecisions(const std::vector<PlannedDevice>& devices);
// "12 to update, 1000 current, 2 blocked, 10 unreachable"
std::string PlanCountsLine(const PlanCounts& counts);
