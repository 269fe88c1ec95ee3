#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/device/DeviceReading.h"
#include "cli/request/CliCommand.h"
#include "cli/request/SerialLine.h"

// One device of an inventory: where it is and what it told, or why it could not be read.
struct InventoryEntry {
    DeviceAddress address;
    DeviceReading reading;
    std::string reason;  // empty when the device was read; else why not, in plain words
};

// Reads every device at once, up to `parallel` at a time, each over its own connection. The
// entries keep the devices' order. An address the batch check refuses (a bad port) is an
// entry with its reason; nothing is sent to it.
std::vector<InventoryEntry> ReadInventory(const std::vector<DeviceAddress>& devices, int32_t parallel);

// The one device on a serial line (checked by the caller).
InventoryEntry ReadSerialEntry(const SerialLine& line);
