#pragma once

#include <QJsonArray>

#include <string>
#include <vector>

#include "cli/manifest/FleetPlan.h"
#include "cli/output/InventoryText.h"

// The plan for standard output, in the inventory's three styles. Table: one row per device
// and image (device, S/N, type, slot, decision, from, to, reason), then the counts line. CSV:
// a header, then one record per device and image with each version in both forms. JSON: one
// object {"devices": [...], "counts": {...}, "summary": "..."}. Text from a device is made
// printable first.
std::string FleetPlanText(const std::vector<PlannedDevice>& devices, const Manifest& manifest,
                          InventoryStyle style);

// The "devices" array of the JSON form; update --manifest --json carries it in its "decisions"
// event.
QJsonArray FleetPlanJson(const std::vector<PlannedDevice>& devices, const Manifest& manifest);
