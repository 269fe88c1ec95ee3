#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/device/DeviceReading.h"

class PollEvent;
class SIO_ConnectionParams;

// Where a device is reached: TCP host and port, or a serial line when one is set.
struct DeviceLink {
    std::string host;
    uint16_t port = 0;
    const SIO_ConnectionParams* serial = nullptr;  // not owned
};

struct FwJob;
// Where the job's device is reached: its host and port, or the serial line when one is set.
DeviceLink LinkOfJob(const FwJob& job, const SIO_ConnectionParams* serial);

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

// What the verify of one device has to prove.
struct VerifyRequest {
    DeviceReading before;             // read before the first image
    int64_t beforeAtMs = 0;           // when, on VerifyClockMs
    bool rebooted = false;            // the device was told to reboot
    std::vector<std::string> images;  // the version names of the images that went in: "ARM"
    // The version each of them must read after the reboot, where one is known; without one a
    // version must only have changed.
    std::map<std::string, uint32_t> expected;
    int32_t timeoutMs = 0;
};

// The steady clock the verify measures with, in milliseconds.
int64_t VerifyClockMs();

// One reading of the device now.
DeviceReading ReadDeviceAt(const DeviceLink& link, const PollEvent* abort);

// Why an answer after the reboot does not yet prove that the device restarted; empty when it
// does. It proves it when the device was unreachable since the reboot message (went_away),
// or when its uptime (whole seconds) is within the time since the message and lower than the
// uptime it read before plus the time since then. An uptime of 0 before proves nothing: a
// device may leave it 0.
std::string NotRestartedReason(const DeviceReading& before, int64_t since_before_ms,
                               const DeviceReading& after, int64_t since_reboot_ms, bool went_away);

// What the readings before and after show against the request: another serial number or
// device type, an updated image whose version did not change (or differs from the one
// expected). Empty when nothing is wrong. Versions are compared only after a reboot, when
// the new images run, and only those the device named before (a device may leave one 0).
// Without a reading before, only expected versions can be compared: anything else to prove
// fails the verify, since nothing was proven.
std::string VerifyFindings(const VerifyRequest& request, const DeviceReading& after);

// Every image that went in reads another version than before: the new images run, which
// they do only once the device restarted (device-fields: reboot.images). This proves the
// restart where neither unreachability nor the uptime can, as for a device that leaves its
// uptime 0 and is back before the next attempt (uptime.value, reboot.time).
bool ImagesSwitched(const VerifyRequest& request, const DeviceReading& after);

// The reading after the update. Rebooted: tries again until the device answers and has
// proven that it restarted since the reboot (NotRestartedReason, ImagesSwitched), at most timeoutMs; a
// device that does not come back or never goes away fails with the last reason it gave.
// Not rebooted: one reading now. Then the findings. A set cancel event ends the wait as
// failed.
VerifyReport VerifyAfterUpdate(const DeviceLink& link, VerifyRequest request, const PollEvent& cancel);

// The versions that changed, before -> after, for the report: "ARM 1.2.0.3 (16908291) ->
// 1.2.0.4 (16908292)", or "unchanged". Empty when either reading is missing.
std::string VersionsText(const VerifyReport& report);

// The report's lines for a person, e.g. "verify: ARM 1.2.0.3 (16908291) -> 1.2.0.4 (16908292)".
std::vector<std::string> VerifyLines(const VerifyReport& report);
