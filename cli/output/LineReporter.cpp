/*
 * Writes an update run as plain text lines, and builds texts that other output forms share. The
 * free functions only return strings; the LineReporter methods decide whether an event is shown
 * and pass the text to Line, which locks, adds the line end and writes. Planned and Summary write
 * whole blocks that already end in a line break, so they lock and write directly. With quiet_ set,
 * plan, messages, reboots and waves are dropped, while failed jobs, failed verifies, attempts and
 * the summary still appear.
 */
#include "cli/output/LineReporter.h"

#include "cli/device/VerifyStep.h"
#include "cli/output/RolloutText.h"
#include "cli/output/TerminalColour.h"

#include "frontend/FwFailureReason.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

std::string Prefix(const std::string& device, const FwJob& job) {
    return device + " " + std::string(GetSlotName(job.slot)) + ": ";
}

}  // namespace

std::string SerialNoText(const std::string& serial_no) {
    return serial_no.empty() ? "serial number not read" : "S/N:" + PrintableText(serial_no);
}

std::string JobEndText(const FwJob& job) {
    return std::string(job.succeeded != 0 ? "update OK" : "update FAILED") + " (" +
           SerialNoText(std::string(job.SerialNo())) + ")";
}

std::string RebootingLine(const std::string& device) {
    return device + ": rebooting";
}

std::string ReasonLine(const FwJobOutcome& outcome) {
    const std::string reason = FailureReason(outcome, kReasonLanguage);
    // An empty reason stays empty, without the label, so that callers can test the result to
    // decide whether to write a line.
    return reason.empty() ? reason : "reason: " + reason;
}

std::string FitsText(const PlannedImage& image) {
    std::string types;
    for (const uint16_t type : image.deviceTypes) {
        // The separator goes before each type but the first, so 1285 and 1286 become "1285, 1286"
        // with no comma left at the end.
        types += (types.empty() ? "" : ", ") + std::to_string(type);
    }
    return types.empty()
               ? types
               : (image.deviceTypes.size() == 1 ? " for device type " : " for device types ") + types;
}

std::string PlanText(const std::vector<PlannedImage>& images) {
    std::string text;
    for (const PlannedImage& image : images) {
        // image.bytes is dereferenced for the size, so the image has to be loaded before the plan
        // is written.
        text += std::string(GetSlotName(image.slot)) + " image" + FitsText(image) + ": " +
                PrintableText(image.path) + " (" + std::to_string(image.bytes->size()) + " bytes, SHA-256 " +
                image.sha256 + ")\n";
    }
    return text;
}

std::string SummaryText(const std::vector<DeviceResult>& results, bool colour) {
    std::string text = "summary:\n";
    for (const DeviceResult& result : results) {
        const Paint paint = result.outcome == DeviceOutcome::kOk       ? Paint::kGreen
                            : result.outcome == DeviceOutcome::kFailed ? Paint::kRed
                                                                       : Paint::kYellow;
        // Skipped devices stay unpainted even with colour on, although the choice above gives them
        // yellow; that yellow shows for the remaining outcomes, such as cancelled.
        const bool painted = colour && result.outcome != DeviceOutcome::kSkipped;
        text += "  " + result.label + "  " + SerialNoText(result.serialNo) + "  " +
                Painted(ResultText(result), paint, painted) +
                (result.images.empty() ? "" : " (" + result.images + ")") +
                (result.attempts > 1 ? " after " + std::to_string(result.attempts) + " attempts" : "") +
                (result.reason.empty() ? "" : ": " + result.reason) + "\n";
    }
    return text;
}

void LineReporter::Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>&) {
    if (!quiet_) {
        const std::lock_guard<std::mutex> guard(lock_);
        WriteOutput(out_, PlanText(images));
    }
}

void LineReporter::JobStarted(const std::string&, const FwJob&) {}

void LineReporter::JobMessage(const std::string& device, const FwJob& job, const std::string& text) {
    if (!quiet_) {
        Line(Prefix(device, job) + PrintableText(text));
    }
}

void LineReporter::Verified(const std::string& device, const FwJob&, const VerifyReport& report) {
    if (!quiet_ || report.Failed()) {
        // Each line locks separately, so lines of other devices may fall in between; the device in
        // front of each one keeps them attributable.
        for (const std::string& line : VerifyLines(report)) {
            Line(device + ": " + line);
        }
    }
}

void LineReporter::JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) {
    // A failed job is written even when quiet. Its reason follows as a second line with its own
    // prefix, since another thread may write between the two.
    if (!quiet_ || job.succeeded == 0) {
        Line(Prefix(device, job) + JobEndText(job));
    }
    if (const std::string reason = ReasonLine(outcome); !reason.empty() && job.succeeded == 0) {
        Line(Prefix(device, job) + reason);
    }
}

void LineReporter::Rebooting(const std::string& device, bool told_to_reboot) {
    // A reboot that is still pending gives no line here, even when not quiet.
    if (!quiet_ && told_to_reboot) {
        Line(RebootingLine(device));
    }
}

void LineReporter::WaveStarted(const WaveReport& wave) {
    if (!quiet_) {
        Line(WaveStartLine(wave));
    }
}

void LineReporter::WaveEnded(const WaveReport& wave) {
    if (!quiet_) {
        Line(WaveEndLine(wave));
    }
}

void LineReporter::Attempt(const AttemptReport& attempt) {
    // Not subject to quiet_: the attempt is written whenever AttemptLine returns text.
    if (const std::string line = AttemptLine(attempt); !line.empty()) {
        Line(line);
    }
}

void LineReporter::Summary(const std::vector<DeviceResult>& results, bool) {
    const std::lock_guard<std::mutex> guard(lock_);
    // Colour is off because this output goes to logs and pipes, where colour codes would end up in
    // the text.
    WriteOutput(out_, SummaryText(results, false));
}

void LineReporter::Line(const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock_);
    WriteOutput(out_, text + "\n");
}
