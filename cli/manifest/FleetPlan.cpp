/*
 * Turns device addresses into a plan: the inventory reads all devices first, DecideDevice then
 * judges each reading against the manifest, and the counts that end up in the summary line are
 * tallied per device, not per image.
 */
#include "cli/manifest/FleetPlan.h"

std::vector<PlannedDevice> PlanFleet(const std::vector<DeviceAddress>& devices, const Manifest& manifest,
                                     const DecisionRules& rules, int32_t parallel) {
    std::vector<PlannedDevice> planned;
    for (InventoryEntry& entry : ReadInventory(devices, parallel)) {
        // Has to come before the move below: the list given to push_back is filled from left to
        // right, so a DecideDevice call placed in it after std::move(entry) would read an entry
        // already moved from.
        DeviceDecision decision = DecideDevice(entry.reading, entry.reason, manifest, rules);
        planned.push_back({std::move(entry), std::move(decision)});
    }
    return planned;
}

PlanCounts CountDecisions(const std::vector<PlannedDevice>& devices) {
    PlanCounts counts;
    for (const PlannedDevice& device : devices) {
        switch (device.decision.decision) {
            case Decision::kUpdate:
                ++counts.update;
                break;
            case Decision::kCurrent:
                ++counts.current;
                break;
            case Decision::kBlocked:
                ++counts.blocked;
                break;
            case Decision::kUnreachable:
                ++counts.unreachable;
                break;
        }
    }
    return counts;
}

std::string PlanCountsLine(const PlanCounts& counts) {
    return std::to_string(counts.update) + " to update, " + std::to_string(counts.current) + " current, " +
           std::to_string(counts.blocked) + " blocked, " + std::to_string(counts.unreachable) +
           " unreachable";
}
