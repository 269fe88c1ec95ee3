/*
 * Proves that an update took effect by comparing a reading of the device taken before it with one
 * taken after. VerifyAfterUpdate leads: after a reboot WaitUntilBack polls until a reading shows a
 * restart, otherwise a single reading is taken, and VerifyFindings then compares the two. The
 * reason text in the report carries the result from step to step: while it is empty nothing has
 * failed. VersionsText and VerifyLines turn the finished report into text.
 */
#include "cli/device/VerifyStep.h"

#include <algorithm>
#include <chrono>

#include "frontend/FwFailureReason.h"
#include "frontend/FwVersionText.h"
#include "io/PollEvent.h"
#include "io/TCP_ConnectionParams.h"
#include "tools/PrintableText.h"
#include "uecp/CuecpMessageHandler.h"
#include "update/FwJob.h"

namespace {

// Also bounds how far the wait can run past its timeout, together with the time one reading takes.
constexpr int32_t kRetryMs = 500;  // between attempts while the device reboots
constexpr int64_t kMsPerSecond = 1000;
// The uptime counts whole seconds: one more absorbs the rounding at both ends.
constexpr int64_t kUptimeSlackMs = 1000;

std::string ReasonOf(const DeviceReading& reading) {
    return LinkFailureReason(reading.result, reading.link, kReasonLanguage);
}

// Leaves report.reason empty once a reading proves the restart, and fills it on a timeout or
// cancel. The deadline is checked after a reading and its pause, so at least one reading is made
// whatever the timeout. With timeoutMs 1200 and instant readings, the checks at 500 and 1000 ms go
// on and the one at 1500 ms ends the wait.
void WaitUntilBack(const DeviceLink& link, const VerifyRequest& request, const PollEvent& cancel,
                   VerifyReport& report) {
    const int64_t start_ms = VerifyClockMs();
    bool went_away = false;  // a reading failed since the reboot message
    std::string last;
    for (;;) {
        report.after = ReadDeviceAt(link, &cancel);
        const int64_t now_ms = VerifyClockMs();
        report.waitedMs = now_ms - start_ms;
        if (report.after.Read()) {
            // Answering is not enough: a device that takes its time to go down, or swallows the
            // message, still runs the old firmware.
            last = NotRestartedReason(request.before, now_ms - request.beforeAtMs, report.after,
                                      report.waitedMs, went_away || ImagesSwitched(request, report.after));
            if (last.empty()) {
                return;
            }
        } else {
            // Remembered for the rest of the wait: a later answer then needs only an uptime that
            // fits the time since the reboot.
            went_away = true;
            last = ReasonOf(report.after);
        }
        // The pause doubles as the cancel check, so a cancel cuts it short instead of waiting for
        // the next attempt.
        const bool cancelled = cancel.Wait(kRetryMs);
        if (cancelled || VerifyClockMs() - start_ms >= request.timeoutMs) {
            // Whole seconds by integer division: 1500 ms reads "1 s".
            const std::string within = std::to_string(request.timeoutMs / kMsPerSecond) + " s";
            report.reason =
                cancelled ? "cancelled while waiting for the device to come back after its reboot"
                : report.after.Read()
                    ? "the device did not go away after the reboot message within " + within + ": " + last
                    : "the device did not come back within " + within + " after its reboot: " + last;
            // An answer that proved no restart is recorded as a read timeout, while a failed
            // reading keeps its own result. This comes after the reason is built, which still has
            // to tell the two cases apart.
            report.after.result = report.after.Read() ? Result::kReadTimeout : report.after.result;
            return;
        }
    }
}

std::string VersionChange(const ImageVersion& before, uint32_t after) {
    const std::string text = before.image + " " + FwVersionWithRaw(before.raw);
    return before.raw == after ? text + " unchanged" : text + " -> " + FwVersionWithRaw(after);
}

}  // namespace

// The link only borrows the serial parameters, so they must outlive it.
DeviceLink LinkOfJob(const FwJob& job, const SIO_ConnectionParams* serial) {
    return DeviceLink{std::string(job.Host()), static_cast<uint16_t>(job.port), serial};
}

// Builds a new handler for each reading, so a retry does not depend on the state of the attempt
// before. A serial line, when set, takes precedence over host and port.
DeviceReading ReadDeviceAt(const DeviceLink& link, const PollEvent* abort) {
    CUECP::MessageHandler handler;
    if (link.serial != nullptr) {
        handler.SetSerialParams(*link.serial);
    } else {
        handler.SetTcpParams(TCP_ConnectionParams(link.host, link.port));
    }
    handler.SetAbortEvent(abort);
    return ReadDevice(handler);
}

// Steady, so a change of the wall clock during an update cannot stretch or cut the wait. Only
// differences between two values mean anything.
int64_t VerifyClockMs() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string NotRestartedReason(const DeviceReading& before, int64_t since_before_ms,
                               const DeviceReading& after, int64_t since_reboot_ms, bool went_away) {
    // device-fields: uptime.value counts from the restart (0 proves nothing), reboot.time.
    const int64_t after_ms = int64_t{after.uptimeS} * kMsPerSecond;
    const std::string uptime = std::to_string(after.uptimeS) + " s";
    // Tested first, so that even a failed reading in between cannot pass for a restart. An uptime
    // of 30 s read 10 s after the reboot message gives 30000 > 11000: the device was already
    // running.
    if (after_ms > since_reboot_ms + kUptimeSlackMs) {
        return "it still answers and has been running for " + uptime + ", since before the reboot";
    }
    // An uptime of 0 passes the check above, so a device that does not fill it in can still prove
    // its restart here.
    if (went_away) {
        return {};
    }
    // Without a restart the uptime reads at least the one before plus the time since, less
    // the rounding of both readings.
    if (before.uptimeS > 0 &&
        after_ms + kUptimeSlackMs < int64_t{before.uptimeS} * kMsPerSecond + since_before_ms) {
        // With 100 s read before, 20 s gone by since and 5 s read now, 5000 + 1000 is below 100000
        // + 20000: the counter began anew.
        return {};
    }
    // Also reached when the uptime before was 0, since there is then nothing to compare with.
    return "it answered throughout and its uptime (" + uptime + ", " + std::to_string(before.uptimeS) +
           " s before the update) does not show a restart";
}

// An empty image list must not count as proof, and all_of is true for one, hence the explicit
// test. One image that reads its old version is enough for false, so writing the same version
// again proves nothing here.
bool ImagesSwitched(const VerifyRequest& request, const DeviceReading& after) {
    const DeviceReading& before = request.before;
    return before.Read() && after.Read() && !request.images.empty() &&
           std::all_of(request.images.begin(), request.images.end(), [&](const std::string& image) {
               return after.VersionOf(image) != before.VersionOf(image);
           });
}

std::string VerifyFindings(const VerifyRequest& request, const DeviceReading& after) {
    const DeviceReading& before = request.before;
    // No findings here does not mean success: VerifyAfterUpdate has set its own reason by then and
    // does not call this.
    if (!after.Read()) {
        return {};
    }
    if (!before.Read()) {
        // Only a version the manifest names can be compared without a reading before.
        const bool all_expected =
            request.rebooted &&
            std::all_of(request.images.begin(), request.images.end(),
                        [&request](const std::string& image) { return request.expected.count(image) != 0; });
        if (!all_expected) {
            return "nothing could be compared: the device could not be read before the update (" +
                   ReasonOf(before) + ")";
        }
    }
    // Findings are collected rather than returned at the first, so one message names them
    // together.
    std::vector<std::string> found;
    // device-fields: item20.text, info.device-type: the unit read before is the one read after.
    if (before.Read() && after.serialNo != before.serialNo) {
        found.push_back("the serial number changed from " + PrintableText(before.serialNo) + " to " +
                        PrintableText(after.serialNo));
    }
    if (before.Read() && after.deviceType != before.deviceType) {
        found.push_back("the device type changed from " + std::to_string(before.deviceType) + " to " +
                        std::to_string(after.deviceType));
    }
    // Without a reboot the loop runs over an empty list, as the old firmware still answers. The
    // conditional yields a temporary vector, which the range loop keeps alive.
    for (const std::string& image : request.rebooted ? request.images : std::vector<std::string>()) {
        const uint32_t was = before.VersionOf(image);
        const uint32_t now = after.VersionOf(image);
        const auto expected = request.expected.find(image);
        // device-fields: reboot.images: a flashed image runs, and reports its version, after the reboot.
        if (expected != request.expected.end() && now != expected->second) {
            // A known expected version decides alone: an image that already read it before the
            // update passes unchanged.
            found.push_back(image + " reads " + FwVersionText(now) + " after the update, expected " +
                            FwVersionText(expected->second));
        } else if (expected == request.expected.end() && was != 0 && now == was) {
            // A version of 0 before the update is taken as not named, so it cannot count as
            // unchanged.
            found.push_back(image + " still reads " + FwVersionText(was));
        }
    }
    std::string text;
    for (const std::string& finding : found) {
        text += (text.empty() ? "" : "; ") + finding;
    }
    return text;
}

// The request is taken by value so that its reading from before the update can be moved into the
// report.
VerifyReport VerifyAfterUpdate(const DeviceLink& link, VerifyRequest request, const PollEvent& cancel) {
    VerifyReport report;
    report.rebooted = request.rebooted;
    if (request.rebooted) {
        WaitUntilBack(link, request, cancel, report);
    } else {
        report.after = ReadDeviceAt(link, &cancel);
        if (!report.after.Read()) {
            report.reason = "the versions could not be read after the update: " + ReasonOf(report.after);
        }
    }
    // Skipped after a failure, so the findings cannot overwrite the reason already given.
    if (!report.Failed()) {
        report.reason = VerifyFindings(request, report.after);
    }
    // Moved last, because both the wait and the findings still read request.before.
    report.before = std::move(request.before);
    return report;
}

std::string VersionsText(const VerifyReport& report) {
    if (!report.before.Read() || !report.after.Read()) {
        return {};
    }
    std::string text;
    // Walks the versions of the later reading, so an image named only in the earlier one is not
    // mentioned.
    for (const ImageVersion& version : report.after.versions) {
        const ImageVersion before{version.image, report.before.VersionOf(version.image)};
        if (before.raw != version.raw) {
            text += (text.empty() ? "" : "; ") + VersionChange(before, version.raw);
        }
    }
    return text.empty() ? "unchanged" : text;
}

std::vector<std::string> VerifyLines(const VerifyReport& report) {
    // A failed report gives this single line, because its later reading may hold no versions to
    // list.
    if (report.Failed()) {
        return {"verify FAILED: " + report.reason};
    }
    std::vector<std::string> lines;
    const DeviceReading& after = report.after;
    lines.push_back("verify: " +
                    (report.rebooted
                         ? "back after its reboot in " + std::to_string(report.waitedMs) + " ms"
                         : std::string("not rebooted, ") + std::string(VerifyReport::kRunsAfterReboot)) +
                    "; S/N " + PrintableText(after.serialNo) + ", " + PrintableText(after.name) + " type " +
                    std::to_string(after.deviceType));
    for (const ImageVersion& version : after.versions) {
        if (report.before.Read()) {
            const ImageVersion before{version.image, report.before.VersionOf(version.image)};
            lines.push_back("verify: " + VersionChange(before, version.raw));
        } else {
            lines.push_back("verify: " + version.image + " " + FwVersionWithRaw(version.raw) +
                            " (not read before the update)");
        }
    }
    return lines;
}
