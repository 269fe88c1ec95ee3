/*
 * Turns a run's results into two texts, a short plain summary and a longer Markdown document. Both
 * take their counts from CountOutcomes and their times from DeviceTimesText and DurationText, so
 * they agree for the same report. The Markdown goes from the start time and the images through the
 * counts to the failures and then to all devices. DeviceRow builds the rows of both device tables
 * and passes their free text through Cell, which keeps the columns intact. Nothing is stored
 * between calls.
 */
#include "cli/MorningReport.h"

#include <algorithm>
#include <cmath>

#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;

// An unknown outcome counts as failed here. Cancelled does not, so a caller that wants those
// devices too has to test for them itself, as MorningMarkdown does.
bool Failed(DeviceOutcome outcome) {
    return outcome == DeviceOutcome::kFailed || outcome == DeviceOutcome::kUnknown;
}

std::string CountsText(const RunCounts& counts, size_t devices) {
    return std::to_string(counts.updated) + " updated, " + std::to_string(counts.failed) + " failed, " +
           std::to_string(counts.unknown) + " unknown, " + std::to_string(counts.cancelled) + " cancelled, " +
           std::to_string(counts.skipped) + " skipped (already updated), " +
           std::to_string(counts.notStarted) + " not started, of " + std::to_string(devices) + " device(s)";
}

// Shortest, median and longest time of the devices that ran; empty when none ran.
std::string DeviceTimesText(const std::vector<DeviceResult>& results) {
    std::vector<double> seconds;
    for (const DeviceResult& result : results) {
        // Results without a positive time are left out: their zeros would pull the shortest time
        // and the median down.
        if (result.seconds > 0) {
            seconds.push_back(result.seconds);
        }
    }
    if (seconds.empty()) {
        return {};
    }
    // Sorting puts the shortest time first and the longest last. The median is the element at size
    // / 2, so with an even count it is the upper of the two middle ones: of 10, 20, 30 and 40
    // seconds it is 30, shown as 0:30.
    std::sort(seconds.begin(), seconds.end());
    return "per device " + DurationText(seconds.front()) + " shortest, " +
           DurationText(seconds[seconds.size() / 2]) + " median, " + DurationText(seconds.back()) +
           " longest";
}

// A table cell: no line break or column bar of the text can break the table, and no text
// (a device's serial number or answer in a reason) can become a link, an image, emphasis or
// HTML: Markdown's signs are escaped, HTML's become entities.
std::string Cell(const std::string& text) {
    std::string cell;
    // Each character is looked at once, so the signs added for one character are not escaped again
    // for the next: a|b becomes a\|b.
    for (const char c : PrintableText(text)) {
        switch (c) {
            case '<':
                cell += "&lt;";
                break;
            case '>':
                cell += "&gt;";
                break;
            case '&':
                cell += "&amp;";
                break;
            case '\\':
            case '`':
            case '*':
            case '_':
            case '[':
            case ']':
            case '(':
            case ')':
            case '!':
            case '~':
            case '#':
            case '|':
                cell += '\\';
                cell += c;
                break;
            default:
                cell += c;
        }
    }
    // An empty text shows as a dash, for instance when a result has no reason.
    return cell.empty() ? "-" : cell;
}

// "| device | S/N | result | images | time | reason |"; the time column only when asked.
std::string DeviceRow(const DeviceResult& result, bool with_time) {
    std::string row = "| " + Cell(result.label) + " | " + Cell(result.serialNo) + " | " + ResultText(result) +
                      " | " + Cell(result.images) + " | ";
    // This cell must be there exactly when the table's header has a Time column, otherwise the
    // reason lands under the wrong heading.
    if (with_time) {
        row += (result.seconds > 0 ? DurationText(result.seconds) : "-") + " | ";
    }
    return row + Cell(result.reason) + " |\n";
}

}  // namespace

RunCounts CountOutcomes(const std::vector<DeviceResult>& results) {
    RunCounts counts;
    for (const DeviceResult& result : results) {
        // There is no default, so a compiler that checks switches can point out a new outcome that
        // is not counted yet. Each result raises one counter, so for these outcomes the counts add
        // up to the number of results.
        switch (result.outcome) {
            case DeviceOutcome::kOk:
                ++counts.updated;
                break;
            case DeviceOutcome::kFailed:
                ++counts.failed;
                break;
            case DeviceOutcome::kUnknown:
                ++counts.unknown;
                break;
            case DeviceOutcome::kCancelled:
                ++counts.cancelled;
                break;
            case DeviceOutcome::kSkipped:
                ++counts.skipped;
                break;
            case DeviceOutcome::kNotRun:
                ++counts.notStarted;
                break;
        }
    }
    return counts;
}

// Rounds to whole seconds before splitting, so 59.6 becomes 60 and prints as 1:00, not as 0:60.
// From one hour up the hours are added: 3725 gives 3725 / 3600 = 1 hour, 3725 % 3600 / 60 = 2
// minutes and 3725 % 60 = 5 seconds, so 1:02:05.
std::string DurationText(double seconds) {
    const auto total = static_cast<int64_t>(std::lround(seconds));
    char text[32];
    if (total >= kSecondsPerHour) {
        std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld",
                      static_cast<long long>(total / kSecondsPerHour),
                      static_cast<long long>(total % kSecondsPerHour / kSecondsPerMinute),
                      static_cast<long long>(total % kSecondsPerMinute));
    } else {
        std::snprintf(text, sizeof(text), "%lld:%02lld", static_cast<long long>(total / kSecondsPerMinute),
                      static_cast<long long>(total % kSecondsPerMinute));
    }
    return text;
}

std::string MorningText(const RunReport& report) {
    std::string text = "devices: " + CountsText(CountOutcomes(report.results), report.results.size()) +
                       (report.interrupted ? ", interrupted" : "") + "\n";
    const std::string device_times = DeviceTimesText(report.results);
    // The device part goes together with its separator when no device has a time.
    text += "took " + DurationText(report.seconds) + (device_times.empty() ? "" : "; " + device_times) + "\n";
    if (!report.stopReason.empty()) {
        text += "stopped: " + report.stopReason + "\n";
    }
    return text;
}

std::string MorningMarkdown(const RunReport& report) {
    const RunCounts counts = CountOutcomes(report.results);
    std::string text = "# Firmware update of " + std::to_string(report.results.size()) + " device(s)\n\n";
    text += "Started " + report.started + ", took " + DurationText(report.seconds) +
            (report.interrupted ? ", interrupted by a signal" : "") + ".\n\n";
    if (!report.release.empty()) {
        text += PrintableText(report.release) + ".\n\n";
    }
    for (const PlannedImage& image : report.images) {
        text += "- " + std::string(GetSlotName(image.slot)) + " image `" + PrintableText(image.path) + "` (" +
                std::to_string(image.bytes->size()) + " bytes, SHA-256 `" + image.sha256 + "`)\n";
    }
    // The leading line break leaves a blank line after the image list, so Markdown starts a table
    // here instead of continuing the last list item.
    text +=
        "\n| Updated | Failed | Unknown | Cancelled | Skipped (already updated) | Not started "
        "|\n|---|---|---|---|---|---|\n";
    text += "| " + std::to_string(counts.updated) + " | " + std::to_string(counts.failed) + " | " +
            std::to_string(counts.unknown) + " | " + std::to_string(counts.cancelled) + " | " +
            std::to_string(counts.skipped) + " | " + std::to_string(counts.notStarted) + " |\n\n";
    if (!report.stopReason.empty()) {
        // This is no table cell, but Cell also keeps the reason's signs from being read as
        // Markdown.
        text += "Stopped: " + Cell(report.stopReason) + "\n\n";
    }
    if (const std::string device_times = DeviceTimesText(report.results); !device_times.empty()) {
        text += "Time " + device_times + ".\n\n";
    }
    text += "## Failures\n\n";
    bool any = false;
    for (const DeviceResult& result : report.results) {
        // Skipped and not started devices are no failures and appear only in the table of all
        // devices below.
        if (Failed(result.outcome) || result.outcome == DeviceOutcome::kCancelled) {
            // The header waits for the first row, so a run without failures gets "None." instead
            // of an empty table.
            if (!any) {
                text += "| Device | S/N | Result | Images | Reason |\n|---|---|---|---|---|\n";
            }
            any = true;
            text += DeviceRow(result, false);
        }
    }
    text += any ? "\n" : "None.\n\n";
    text += "## Devices\n\n| Device | S/N | Result | Images | Time | Reason |\n|---|---|---|---|---|---|\n";
    for (const DeviceResult& result : report.results) {
        text += DeviceRow(result, true);
    }
    return text;
}
