#pragma once

#include <span>
#include <string>
#include <string_view>

#include "sim/SimOptions.h"

namespace sim {

// One row of the device-fields table that the random device draws (docs/device-fields.md, the
// rows marked free): the options that carry the draw, and the drawn value as text, so a test
// sees each row met in more than one value.
struct FreedomRow {
    std::string_view id;       // e.g. "frame.sqc"
    std::string_view options;  // e.g. "--own-sequence"
    std::string (*value)(const DeviceOptions& device);
};

// Every row PickFreedoms draws.
std::span<const FreedomRow> FreedomRows();

}  // namespace sim
