#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/device/DeviceReading.h"
#include "cli/manifest/Manifest.h"

// What one image, and so a device, gets. kUpdate: sent (from -> to); kCurrent: the device has
// that version, nothing sent; kBlocked: refused, with the reason; kUnreachable: the device
// could not be read.
enum class Decision { kUpdate, kCurrent, kBlocked, kUnreachable };

// "update", "current", "blocked", "unreachable": the decision in JSON, CSV and the table.
std::string_view DecisionName(Decision decision);

struct DecisionRules {
    bool allowDowngrade = false;  // --allow-downgrade: a device with a newer version gets the image
    bool force = false;           // --force: a current device gets its image again
};

// One slot of the manifest for one device.
struct ImageDecision {
    int32_t slot = 0;
    int32_t image = -1;  // the manifest image that fits the device; -1 when none does
    Decision decision = Decision::kBlocked;
    uint32_t from = 0;   // the device's version; none when unreachable
    uint32_t to = 0;     // the fitting image's version; none without one
    std::string reason;  // why blocked or unreachable, or what is special about an update
};

struct DeviceDecision {
    Decision decision = Decision::kUnreachable;  // blocked when any image is, else update when any is
    std::string reason;                          // the first image's reason that decided it
    std::vector<ImageDecision> images;           // one per slot the manifest names, in slot order
};

// The one rule plan and update share, for a device as read (reading; reason: why it could not
// be read). Per slot the image whose types fit the device: none fits -> blocked; same version
// -> current (update with --force); newer on the device -> blocked as a downgrade (update with
// --allow-downgrade); below the image's requires_at_least -> blocked; else update. A blocked
// device gets nothing: its other updates read blocked too.
DeviceDecision DecideDevice(const DeviceReading& reading, const std::string& unreachable_reason,
                            const Manifest& manifest, const DecisionRules& rules);
