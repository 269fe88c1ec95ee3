/*
 * Reads a lie's name and plays out the lies that show at boot, by leaving out or adding to the
 * calls a normal boot makes on DeviceSettings. kNone and kSwallowReboot boot normally here.
 */
#include "sim/LyingDevice.h"

#include <array>
#include <utility>

#include "sim/DeviceSettings.h"

namespace sim {

namespace {

constexpr std::string_view kOtherSerialNo = "005.999999";
constexpr uint16_t kOtherDeviceType = 0x0606;  // both bytes equal, as the default's

// kNone has no row, so no text can ask for it.
constexpr std::array<std::pair<std::string_view, Lie>, 4> kLies = {{{"swallow-reboot", Lie::kSwallowReboot},
                                                                    {"frozen-versions", Lie::kFrozenVersions},
                                                                    {"new-serial", Lie::kNewSerial},
                                                                    {"new-type", Lie::kNewType}}};

}  // namespace

std::optional<Lie> ParseLie(std::string_view text, std::string& error) {
    for (const auto& [name, lie] : kLies) {
        if (text == name) {
            return lie;
        }
    }
    error = "\"" + std::string(text) +
            "\" is no lie: give swallow-reboot, frozen-versions, new-serial or new-type";
    return std::nullopt;
}

void BootWithLie(Lie lie, DeviceSettings& settings) {
    // Without this call the settings are not told of the boot, which is how the old versions stay.
    if (lie != Lie::kFrozenVersions) {
        settings.Booted();
    }
    if (lie == Lie::kNewSerial) {
        // ChangeIdentity takes both halves of the identity, so the half that stays is read back
        // from the settings.
        settings.ChangeIdentity(std::string(kOtherSerialNo), settings.DeviceType());
    } else if (lie == Lie::kNewType) {
        settings.ChangeIdentity(settings.SerialNo(), kOtherDeviceType);
    }
}

}  // namespace sim
