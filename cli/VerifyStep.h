#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/DeviceReading.h"

class PollEvent;
class SIO_ConnectionParams;

// Where a device is reached: TCP host and port, or a serial line when one is set.
struct DeviceLink {
    std::string host;
    uint16_t port = 0;
    const SIO_ConnectionParams* serial = nullptr;  // not owned
};

// What --verify found for one device: its readings before the first image and at the end.
struct VerifyReport {
    DeviceReading before;
    DeviceReading after;
    bool rebooted = false;  // the device was told to reboot; after is its reading once back
    int64_t waitedMs = 0;   // until it answered again
    std::string reason;     // why the verify failed, in plain words; empty when it did not
    // Without a reboot: the device runs the old firmware until it reboots.
    static constexpr std::string_view kRunsAfterReboot = "the new firmware runs only after a reboot";

    bool Failed() const { return !reason.empty(); }
};

// One reading of the device now.
DeviceReading ReadDeviceAt(const DeviceLink& link, const PollEvent* abort);

// The reading after the update. Rebooted: tries again until the device answers and has started
// since the reboot (its uptime is shorter than the wait), at most timeout_ms; a device that
// does not come back fails with the last reason it gave. Not rebooted: one reading now. A set
// cancel event ends the wait as failed.
VerifyReport VerifyAfterUpdate(const DeviceLink& link, DeviceReading before, bool rebooted,
                               int32_t timeout_ms, const PollEvent& cancel);

// The report's lines for a person, e.g. "verify: ARM 1.2.0.3 (16908291) -> 1.2.0.4 (16908292)".
std::vector<std::string> VerifyLines(const VerifyReport& report);
