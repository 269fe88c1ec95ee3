#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimOptions.h"

namespace sim {

// Which devices of the simulator a setting is for, by index: every one, N, N-M, odd or even.
struct DeviceSelector {
    enum class Kind { kAll, kRange, kOdd, kEven };
    Kind kind = Kind::kAll;
    int32_t first = 0;
    int32_t last = 0;

    bool Contains(int32_t index) const;
};

struct DeviceTypeSetting {
    DeviceSelector devices;
    uint16_t device_type = 0;
};

struct VersionSetting {
    DeviceSelector devices;
    std::string image;  // ARM, DSP, MIB, BIOS or FPGA
    uint32_t version = 0;
};

// Chosen devices of a fleet that fail in one way: a device error during the upload, never
// back after a reboot, or the first `refusals` connections refused.
struct FailureSetting {
    enum class Kind { kDeviceError, kNeverBack, kRefuse };
    DeviceSelector devices;
    Kind kind = Kind::kDeviceError;
    DeviceErrorFault device_error{};  // kDeviceError
    int32_t refusals = 0;             // kRefuse
};

// A mixed fleet: device types and starting firmware versions per device. Settings apply in
// the order given, so a later one wins for the devices it names.
struct FleetMix {
    std::vector<DeviceTypeSetting> types;
    std::vector<VersionSetting> versions;
    std::vector<FailureSetting> failures;

    // Device index's type, starting versions and the failures chosen for it.
    void Apply(int32_t index, DeviceOptions& device) const;
};

// "[DEVICES:]TYPE", e.g. "1286" or "odd:1286"; DEVICES is N, N-M, odd or even.
std::optional<DeviceTypeSetting> ParseDeviceTypeSetting(std::string_view text, std::string& error);
// "[DEVICES:]IMAGE=VERSION", e.g. "ARM=1.2.0.4" or "0-3:DSP=16777224".
std::optional<VersionSetting> ParseVersionSetting(std::string_view text, std::string& error);
// "[DEVICES:]KIND": device-error[=CODE@PERCENT], never-back or refuse=K, e.g. "3-4:refuse=2".
std::optional<FailureSetting> ParseFailureSetting(std::string_view text, std::string& error);

}  // namespace sim
