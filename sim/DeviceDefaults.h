#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The text a fresh device answers for one answer parameter of a catalog function before
// anything was set (the catalog's text form of the value); nothing when the catalog's
// initial bytes do.
std::optional<std::string> DefaultText(uint8_t code, std::string_view param_name, uint16_t device_type);

// Firmware version of each image the version function names, before anything was flashed.
std::map<std::string, uint32_t> DefaultFirmwareVersions();

}  // namespace sim
