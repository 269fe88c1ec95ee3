/*
 * Reads a device after its update and puts the finding into words. Without a reboot
 * VerifyAfterUpdate takes one reading; after one, WaitUntilBack polls until the uptime shows a
 * fresh start, the time runs out or the wait is cancelled. A failure is a text in report.reason,
 * which makes Failed() true and becomes the single line that VerifyLines returns.
 */
#include "cli/VerifyStep.h"

#include <chrono>

#include "cli/UpdateReporter.h"
#include "frontend/FwFailureReason.h"
#include "frontend/FwVersionText.h"
#include "io/PollEvent.h"
#include "io/TCP_ConnectionParams.h"
#include "tools/PrintableText.h"
#include "uecp/CuecpMessageHandler.h"

namespace {

constexpr int32_t kRetryMs = 500;  // between attempts while the device reboots
constexpr int64_t kMsPerSecond = 1000;
// The uptime counts whole seconds: one more absorbs the rounding at both ends.
constexpr int64_t kUptimeSlackS = 1;

// The steady clock keeps the wait right when the system time is changed.
int64_t NowMs() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ReasonOf(const DeviceReading& reading) {
    return LinkFailureReason(reading.result, reading.link, kReasonLanguage);
}

// Fills report.after and report.waitedMs on each attempt, and reason only on failure. At least one
// reading is taken, even with a timeout of 0.
void WaitUntilBack(const DeviceLink& link, int32_t timeout_ms, const PollEvent& cancel,
                   VerifyReport& report) {
    const int64_t start_ms = NowMs();
    std::string last;
    for (;;) {
        report.after = ReadDeviceAt(link, &cancel);
        // Measured after the reading, so the time the reading took counts as waited.
        report.waitedMs = NowMs() - start_ms;
        if (report.after.Read()) {
            // Answering is not enough: a device that takes its time to go down still runs the
            // old firmware. It has rebooted when it started after the reboot message.
            if (report.after.uptimeS <= report.waitedMs / kMsPerSecond + kUptimeSlackS) {
                // After 12400 ms the limit is 12 + 1 = 13 s: an uptime of 9 s proves a new start,
                // one of 5000 s does not.
                return;
            }
            last = "it still answers and has been running for " + std::to_string(report.after.uptimeS) +
                   " s, since before the reboot";
        } else {
            last = ReasonOf(report.after);
        }
        // The pause between attempts also listens for the cancel event, so a cancel ends it early.
        const bool cancelled = cancel.Wait(kRetryMs);
        // Tested only after a reading and a pause, so the wait can run past timeout_ms by about
        // that much.
        if (cancelled || NowMs() - start_ms >= timeout_ms) {
            // A reading that worked but came from the old run must not pass as success; a failed
            // one keeps its own result.
            report.after.result = report.after.Read() ? Result::kReadTimeout : report.after.result;
            report.reason = cancelled ? "cancelled while waiting for the device to come back after its reboot"
                                      : "the device did not come back within " +
                                            std::to_string(timeout_ms / kMsPerSecond) +
                                            " s after its reboot: " + last;
            return;
        }
    }
}

std::string VersionChange(const ImageVersion& before, uint32_t after) {
    const std::string text = before.image + " " + FwVersionWithRaw(before.raw);
    // The raw numbers are compared, so sending the same version again reads as "unchanged".
    return before.raw == after ? text + " unchanged" : text + " -> " + FwVersionWithRaw(after);
}

}  // namespace

DeviceReading ReadDeviceAt(const DeviceLink& link, const PollEvent* abort) {
    CUECP::MessageHandler handler;
    // Each call builds its own handler, so a retry carries over nothing from a connection the
    // reboot cut. A null serial pointer means TCP.
    if (link.serial != nullptr) {
        handler.SetSerialParams(*link.serial);
    } else {
        handler.SetTcpParams(TCP_ConnectionParams(link.host, link.port));
    }
    handler.SetAbortEvent(abort);
    return ReadDevice(handler);
}

VerifyReport VerifyAfterUpdate(const DeviceLink& link, DeviceReading before, bool rebooted,
                               int32_t timeout_ms, const PollEvent& cancel) {
    VerifyReport report;
    report.before = std::move(before);
    report.rebooted = rebooted;
    if (rebooted) {
        WaitUntilBack(link, timeout_ms, cancel, report);
        return report;
    }
    report.after = ReadDeviceAt(link, &cancel);
    if (!report.after.Read()) {
        report.reason = "the versions could not be read after the update: " + ReasonOf(report.after);
    }
    return report;
}

std::vector<std::string> VerifyLines(const VerifyReport& report) {
    // A failed report gives no version lines, since its last reading may be missing or from the
    // old firmware.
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
    // Goes by the images in the later reading, so one that only the earlier reading had gets no
    // line.
    for (const ImageVersion& version : after.versions) {
        if (report.before.Read()) {
            // The earlier version is looked up by image name, not by position, so the two readings
            // may list images in different order.
            const ImageVersion before{version.image, report.before.VersionOf(version.image)};
            lines.push_back("verify: " + VersionChange(before, version.raw));
        } else {
            lines.push_back("verify: " + version.image + " " + FwVersionWithRaw(version.raw) +
                            " (not read before the update)");
        }
    }
    return lines;
}
