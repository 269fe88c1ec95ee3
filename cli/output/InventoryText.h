#pragma once

#include <string>
#include <vector>

#include "cli/device/Inventory.h"
#include "cli/request/CliCommand.h"

enum class InventoryStyle { kTable, kCsv, kJson };

// The style --json or --csv ask for; a table without either.
InventoryStyle InventoryStyleOf(const CliCommand& command);

// The inventory for standard output. Table: one row per device with its serial number, device
// type, the readable form of each image's version and "reachable" or the reason why not,
// then a count. CSV: a header line, then one record per device with each version in both forms
// (e.g. ARM "1.2.0.3" and ARM_raw 16908291). JSON: one object {"devices": [...]}. Text from a
// device is made printable first.
std::string InventoryText(const std::vector<InventoryEntry>& entries, InventoryStyle style);
