#pragma once

#include <cstdint>
#include <string>

// An image's version the manifest says the update installs; --verify then wants to read it
// back after the reboot.
struct ExpectedVersion {
    std::string image;  // the version function's name of it: "ARM"
    uint32_t version = 0;
};
