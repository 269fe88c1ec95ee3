#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

class DeviceSettings;

// A device that hides that an update did not take, so an updater's verify can be proven:
// it answers the reboot message and stays up, keeps its versions after a flash, or comes back
// from a reboot as another device (serial number or device type).
enum class Lie { kNone, kSwallowReboot, kFrozenVersions, kNewSerial, kNewType };

// "swallow-reboot", "frozen-versions", "new-serial" or "new-type".
std::optional<Lie> ParseLie(std::string_view text, std::string& error);

// The device booted: the flashed images run, unless the lie says otherwise.
void BootWithLie(Lie lie, DeviceSettings& settings);

}  // namespace sim
