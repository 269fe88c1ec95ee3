/*
 * Reports the run as plain text lines, each headed by the device and slot because jobs of several
 * devices interleave. The public text functions only build strings; the reporter's methods decide
 * what is shown and write it under lock_. Quiet mode drops messages and successes but keeps
 * failures and the summary.
 */
#include "cli/LineReporter.h"

#include "update/FwImageInfo.h"

namespace {

std::string Prefix(const std::string& device, const FwJob& job) {
    return device + " " + std::string(GetSlotName(job.slot)) + ": ";
}

}  // namespace

std::string JobEndText(const FwJob& job) {
    return std::string(job.succeeded != 0 ? "update OK" : "update FAILED") +
           " (S/N:" + std::string(job.SerialNo()) + ")";
}

// A missing serial number shows as "-". Only kOk counts as updated, so one success among three
// devices, cut short, ends with "1 of 3 device(s) updated, interrupted".
std::string SummaryText(const std::vector<DeviceResult>& results, bool interrupted) {
    std::string text = "summary:\n";
    int32_t succeeded = 0;
    for (const DeviceResult& result : results) {
        text += "  " + result.label + "  S/N:" + (result.serialNo.empty() ? "-" : result.serialNo) + "  " +
                std::string(OutcomeName(result.outcome)) +
                (result.images.empty() ? "" : " (" + result.images + ")") + "\n";
        succeeded += result.outcome == DeviceOutcome::kOk ? 1 : 0;
    }
    text += std::to_string(succeeded) + " of " + std::to_string(results.size()) + " device(s) updated" +
            (interrupted ? ", interrupted" : "") + "\n";
    return text;
}

void LineReporter::JobStarted(const std::string&, const FwJob&) {}

void LineReporter::JobMessage(const std::string& device, const FwJob& job, const std::string& text) {
    if (!quiet_) {
        Line(Prefix(device, job) + text);
    }
}

void LineReporter::JobEnded(const std::string& device, const FwJob& job) {
    if (!quiet_ || job.succeeded == 0) {
        Line(Prefix(device, job) + JobEndText(job));
    }
}

void LineReporter::Summary(const std::vector<DeviceResult>& results, bool interrupted) {
    // Held for the whole text, so no job's line can land inside the summary.
    const std::lock_guard<std::mutex> guard(lock_);
    std::fputs(SummaryText(results, interrupted).c_str(), out_);
    std::fflush(out_);
}

void LineReporter::Line(const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock_);
    // The text is passed as an argument, not as the format, so a percent sign in a device's
    // message is harmless.
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}
