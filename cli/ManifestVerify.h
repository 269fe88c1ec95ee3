#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/DeviceReading.h"

// An image's version the manifest says the update installs.
struct ExpectedVersion {
    std::string image;  // the version function's name of it: "ARM"
    uint32_t version = 0;
};

// Empty when the device reads every expected version; else what differs, e.g. "ARM reads
// 1.2.0.3 after the update, expected 1.2.0.4".
std::string ExpectedVersionsRefusal(const DeviceReading& after, const std::vector<ExpectedVersion>& expected);
