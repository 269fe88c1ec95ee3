/*
 * Holds what the output styles share: choosing the reporter, writing to the output, and the names
 * of phases, outcomes and reboot states. WriteOutput stops writing to a stream after its first
 * error and keeps that error's number in one process-wide variable, which OutputFailure later
 * turns into text. Notices go to standard error and do not pass through it.
 */
#include "cli/output/UpdateReporter.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/output/JsonReporter.h"
#include "cli/output/LineReporter.h"
#include "cli/output/TerminalColour.h"
#include "cli/output/TerminalReporter.h"

std::unique_ptr<UpdateReporter> MakeReporter(ReportStyle style) {
    switch (style) {
        case ReportStyle::kLines:
            return std::make_unique<LineReporter>(stdout, LineDetail::kAll);
        case ReportStyle::kQuietLines:
            return std::make_unique<LineReporter>(stdout, LineDetail::kFailuresOnly);
        case ReportStyle::kTerminal:
            return std::make_unique<TerminalReporter>(stdout);
        case ReportStyle::kJson:
            return std::make_unique<JsonReporter>(stdout);
    }
    // Reached only by a value outside the enum; the cases above cover each style MakeReporter
    // knows.
    return nullptr;
}

void UpdateReporter::Notice(const std::string& text) {
    WriteNotice(text, false);
}

void WriteNotice(const std::string& text, bool colour) {
    std::fprintf(stderr, "zel-fwupdate: %s\n", Painted(text, Paint::kYellow, colour).c_str());
}

// The default for reporters without a live display: one notice per device, then the hint, and
// nothing at all when no device is writing its flash.
void UpdateReporter::Stopping(const std::vector<std::string>& flashing, int32_t flash_timeout_s) {
    for (const std::string& device : flashing) {
        Notice(FlashingLine(device, flash_timeout_s));
    }
    if (!flashing.empty()) {
        Notice("Ctrl-C again leaves without waiting");
    }
}

std::string FlashingLine(const std::string& device, int32_t flash_timeout_s) {
    // A timeout of 0 or less means there is no limit.
    return device + " writes its flash: keep it powered (waiting " +
           (flash_timeout_s > 0 ? "at most " + std::to_string(flash_timeout_s) + " s" : "without limit") +
           ")";
}

namespace {

// Atomic, so failing writes on different threads can record their error without a lock.
std::atomic<int> g_output_error{0};  // the first failed write's errno; 0 while none failed

}  // namespace

bool WriteOutput(std::FILE* out, std::string_view text) {
    // The stream's error flag stays set, so after one failure further text is dropped rather than
    // written with a gap before it.
    if (std::ferror(out) != 0) {
        return false;
    }
    // Flushed each time, so text appears at once and a full disk or closed pipe shows up in this
    // call, not at exit.
    if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0) {
        return true;
    }
    int none = 0;
    // Stores the number only while the variable still holds 0, so a later failure does not replace
    // the first. EIO stands in when errno was left at 0, which would read as no failure.
    g_output_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    return false;
}

std::string OutputFailure() {
    const int error = g_output_error.load();
    // EPIPE means that the reader closed the pipe, as head does once it has enough, and is not
    // reported as a failure.
    return error == 0 || error == EPIPE ? std::string() : std::strerror(error);
}

// TerminalReporter pads these names to 11 characters; a longer one would shift the live line's
// columns.
std::string_view PhaseName(FwPhase phase) {
    switch (phase) {
        case FwPhase::kLoading:
            return "loading";
        case FwPhase::kConnecting:
            return "connecting";
        case FwPhase::kReadingSerialNo:
            return "reading S/N";
        case FwPhase::kStarting:
            return "starting";
        case FwPhase::kUploading:
            return "uploading";
        case FwPhase::kFinishing:
            return "finishing";
        case FwPhase::kFlashing:
            return "flashing";
        case FwPhase::kDone:
            return "done";
        case FwPhase::kFailed:
            return "failed";
    }
    return "";
}

std::string_view OutcomeName(DeviceOutcome outcome) {
    switch (outcome) {
        case DeviceOutcome::kOk:
            return "OK";
        case DeviceOutcome::kFailed:
            return "FAILED";
        case DeviceOutcome::kCancelled:
            return "cancelled";
        case DeviceOutcome::kUnknown:
            return "unknown";
        case DeviceOutcome::kNotRun:
            return "NOT RUN";
        case DeviceOutcome::kSkipped:
            return "skipped";
    }
    return "";
}

std::string_view RebootName(RebootState reboot) {
    switch (reboot) {
        case RebootState::kRebooted:
            return "rebooted";
        case RebootState::kPending:
            return "pending";
        case RebootState::kNone:
            break;
    }
    return "";
}

std::string ResultText(const DeviceResult& result) {
    std::string text(OutcomeName(result.outcome));
    // The additions are for OK only, and both kinds can appear: "OK, reboot pending, not verified
    // (interrupted)".
    if (result.outcome == DeviceOutcome::kOk && result.reboot == RebootState::kRebooted) {
        text += ", rebooted";
    } else if (result.outcome == DeviceOutcome::kOk && result.reboot == RebootState::kPending) {
        text += ", reboot pending";
    }
    if (result.outcome == DeviceOutcome::kOk && result.verify == kVerifyInterrupted) {
        text += ", not verified (interrupted)";
    }
    return text;
}

DeviceOutcome OutcomeOf(const FwJob& job, const FwJobOutcome& outcome) {
    // Success is checked first, so a job that succeeded counts as OK whatever cause is recorded.
    if (job.succeeded != 0) {
        return DeviceOutcome::kOk;
    }
    switch (outcome.cause) {
        case FwStopCause::kCancelled:
            return DeviceOutcome::kCancelled;
        case FwStopCause::kFlashInterrupted:
            return DeviceOutcome::kUnknown;
        // Causes other than a cancel or an interrupted flash count as a plain failure, including
        // ones added later.
        default:
            return DeviceOutcome::kFailed;
    }
}
