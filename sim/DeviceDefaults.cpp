/*
 * Looks up default texts by function code and parameter name in a constant table, except for the
 * device type, which is made from the caller's argument. The firmware versions come as a new map
 * on each call, so the caller may change its copy freely.
 */
#include "sim/DeviceDefaults.h"

#include <array>

namespace sim {
namespace {

struct DefaultEntry {
    uint8_t code;
    std::string_view param;
    std::string_view text;
};

constexpr uint8_t kDeviceTypeFunction = 80;

// Passwords stay empty: a fresh device carries no built-in secret.
constexpr std::array<DefaultEntry, 17> kDefaults{{
    {1, "value", "192.168.0.100"},
    {2, "value", "255.255.255.0"},
    {3, "value", "192.168.0.1"},
    {4, "value", "6666"},
    {5, "value", "00,1B,5C,05,00,01"},
    {18, "value", "public"},
    {19, "value", "QDM05"},
    {32, "value", "192.168.0.1"},
    {33, "value", "60"},
    {34, "prefix", "+"},
    {34, "hours", "1"},
    {35, "enable", "on"},
    {49, "value", "qdm05@localhost"},
    {64, "value", "admin"},
    {84, "value", "3"},
    {85, "value", "51,44,4D,30,35,2D,30,30,31"},
    {86, "ymd", "24-01-15"},
}};

}  // namespace

std::optional<std::string> DefaultText(uint8_t code, std::string_view param_name, uint16_t device_type) {
    if (code == kDeviceTypeFunction) {
        return std::to_string(device_type);
    }
    // The code alone is not unique: 34 has both "prefix" and "hours", so the name must match too.
    for (const DefaultEntry& entry : kDefaults) {
        if (entry.code == code && entry.param == param_name) {
            return std::string(entry.text);
        }
    }
    // Differs from an entry with empty text: here the caller is told to leave the parameter as it
    // is.
    return std::nullopt;
}

std::map<std::string, uint32_t> DefaultFirmwareVersions() {
    return {{"ARM", 0x01020003},
            {"DSP", 0x01000007},
            {"MIB", 0x01000001},
            {"BIOS", 0x01000002},
            {"FPGA", 0x01000004}};
}

}  // namespace sim
