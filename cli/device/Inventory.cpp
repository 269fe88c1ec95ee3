#include "cli/device/Inventory.h"

#include "cli/device/ParallelFor.h"
#include "frontend/FwFailureReason.h"
#include "frontend/NumberText.h"
#include "io/TCP_ConnectionParams.h"
#include "uecp/CuecpMessageHandler.h"

namespace {

InventoryEntry ReadEntry(CUECP::MessageHandler& handler, const DeviceAddress& address) {
    InventoryEntry entry{address, ReadDevice(handler), {}};
    if (!entry.reading.Read()) {
        entry.reason = LinkFailureReason(entry.reading.result, entry.reading.link, kReasonLanguage);
    }
    return entry;
}

InventoryEntry ReadEntry(const DeviceAddress& address) {
    InventoryEntry entry{address, {}, {}};
    // The address passed the hosts file's check: its port is a number from 0 to 65535.
    const int32_t port = ParseDecimalInt32(address.port).value_or(0);
    if (address.host.size() > TCP_ConnectionParams::kMaxHostChars) {
        entry.reading.result = Result::kConnect;
        entry.reason = "host name too long (at most " + std::to_string(TCP_ConnectionParams::kMaxHostChars) +
                       " characters)";
        return entry;
    }
    CUECP::MessageHandler handler;
    handler.SetTcpParams(TCP_ConnectionParams(address.host, static_cast<uint16_t>(port)));
    return ReadEntry(handler, address);
}

}  // namespace

InventoryEntry ReadSerialEntry(const SerialLine& line) {
    CUECP::MessageHandler handler;
    handler.SetSerialParams(UseSerialLine(line));
    // A line has no port: the device is named by its path, as the update names it.
    return ReadEntry(handler, DeviceAddress{line.device, {}, "--serial"});
}

std::vector<InventoryEntry> ReadInventory(const std::vector<DeviceAddress>& devices, int32_t parallel) {
    std::vector<InventoryEntry> entries(devices.size());
    // Each worker writes only the entries of the devices it took.
    ParallelFor(devices.size(), parallel, [&](size_t i) { entries[i] = ReadEntry(devices[i]); });
    return entries;
}
