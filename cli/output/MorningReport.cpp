/*
 * Sums up a finished run from its RunReport, as a few lines of text (MorningText) and as a
 * Markdown document (MorningMarkdown). Both take their numbers from CountOutcomes, DeviceTimesText
 * and DurationText, so the two forms agree. The Markdown form also builds tables, one DeviceRow
 * per device, with Cell escaping the text that comes from devices. Nothing here keeps state or
 * writes output: each function works on its arguments and returns its result.
 */
#include "cli/output/MorningReport.h"

#include <algorithm>
#include <cmath>

#include "cli/output/LineReporter.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;

// An unknown outcome is listed with the failures, so a device whose state is not certain does not
// go unnoticed.
bool Failed(DeviceOutcome outcome) {
    return outcome == DeviceOutcome::kFailed || outcome == DeviceOutcome::kUnknown;
}

// "head item, item, ..." broken before an item that would pass the 80th column, the next
// lines indented under the first item.
std::string FoldedLine(const std::string& head, const std::vector<std::string>& items) {
    // An item may end in column 79 at most, which leaves column 80 for the comma of a line that is
    // then broken.
    constexpr size_t kWidth = 79;
    std::string text = head;
    size_t column = head.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        // The 2 stands for the ", " before the item. With the 9 characters of "devices: ", the
        // items "100 updated", "2 failed", "0 unknown" and "0 cancelled" reach column 54; "0
        // skipped (already updated)" would end at 54 + 2 + 27 = 83, so it starts a new line. The
        // first item is never moved, and an item that is too long by itself is not split.
        if (i > 0 && column + 2 + item.size() > kWidth) {
            text += ",\n" + std::string(head.size(), ' ');
            column = head.size();
        } else if (i > 0) {
            text += ", ";
            column += 2;
        }
        text += item;
        column += item.size();
    }
    return text + "\n";
}

std::vector<std::string> CountsItems(const RunCounts& counts, size_t devices) {
    return {std::to_string(counts.updated) + " updated",
            std::to_string(counts.failed) + " failed",
            std::to_string(counts.unknown) + " unknown",
            std::to_string(counts.cancelled) + " cancelled",
            std::to_string(counts.skipped) + " skipped (already updated)",
            std::to_string(counts.notStarted) + " not started",
            "of " + std::to_string(devices) + " device(s)"};
}

// Shortest, median and longest time of the devices that ran; empty when none ran.
std::string DeviceTimesText(const std::vector<DeviceResult>& results) {
    std::vector<double> seconds;
    for (const DeviceResult& result : results) {
        // A time of 0 marks a device that did not run; counting it would pull the shortest time
        // and the median down.
        if (result.seconds > 0) {
            seconds.push_back(result.seconds);
        }
    }
    if (seconds.empty()) {
        return {};
    }
    // The shortest, median and longest are read by position below, so the times have to be sorted
    // first.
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
            // The backslash is escaped as well; otherwise one in the text would combine with the
            // character after it and undo that character's escape. "A&B_1" becomes "A&amp;B\_1".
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
    // An empty text becomes "-", so that the column visibly has no value.
    return cell.empty() ? "-" : cell;
}

// "| device | S/N | result | images | time | versions | verify | reason |"; the time and the
// verify's columns only when asked.
std::string DeviceRow(const DeviceResult& result, bool with_time, bool with_verify) {
    // The number and order of cells must match the header lines in MorningMarkdown: five columns
    // without options, six with the time, eight with time and verify. A new column has to be added
    // in both places.
    std::string row = "| " + Cell(result.label) + " | " + Cell(result.serialNo) + " | " + ResultText(result) +
                      " | " + Cell(result.images) + " | ";
    if (with_time) {
        row += (result.seconds > 0 ? DurationText(result.seconds) : "-") + " | ";
    }
    if (with_verify) {
        row += Cell(result.versions) + " | " + Cell(result.verify) + " | ";
    }
    return row + Cell(result.reason) + " |\n";
}

}  // namespace

RunCounts CountOutcomes(const std::vector<DeviceResult>& results) {
    RunCounts counts;
    for (const DeviceResult& result : results) {
        // Each result adds to one counter, so the counters together give the number of devices.
        // There is no default case: a new outcome is counted nowhere until it gets a case here.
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

std::string DurationText(double seconds) {
    // Rounded to whole seconds before splitting, so that a carry reaches the minutes and hours:
    // 59.6 gives "1:00", not "0:60", and 3599.6 gives "1:00:00". A device that ran for 0.3 seconds
    // shows "0:00".
    const auto total = static_cast<int64_t>(std::lround(seconds));
    char text[32];
    if (total >= kSecondsPerHour) {
        // Hours appear only from 3600 seconds on: 3725 is 1 hour, 125 % of nothing more than 2
        // minutes and 5 seconds left over, giving "1:02:05"; 75 takes the other branch and gives
        // "1:15".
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
    std::vector<std::string> counts = CountsItems(CountOutcomes(report.results), report.results.size());
    if (report.interrupted) {
        // Added as one more item after the total, so FoldedLine wraps it like the counts.
        counts.push_back("interrupted");
    }
    std::string text = FoldedLine("devices: ", counts);
    // At most 79 columns too: "took 10:00:00; per device 10:00:00 shortest, ... longest".
    const std::string device_times = DeviceTimesText(report.results);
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
    if (report.images.empty()) {
        // Tells a run in which all devices were skipped as already updated from one that sent
        // nothing for another reason, such as an early stop.
        const bool all_current =
            std::all_of(report.results.begin(), report.results.end(),
                        [](const DeviceResult& r) { return r.outcome == DeviceOutcome::kSkipped; });
        text += all_current ? "Every device was current: no image was sent.\n" : "No image was sent.\n";
    }
    for (const PlannedImage& image : report.images) {
        text += "- " + std::string(GetSlotName(image.slot)) + " image" + FitsText(image) + " `" +
                PrintableText(image.path) + "` (" + std::to_string(image.bytes->size()) +
                " bytes, SHA-256 `" + image.sha256 + "`)\n";
    }
    // The leading line break leaves an empty line after the image list; without it Markdown would
    // take the table as part of the list.
    text +=
        "\n| Updated | Failed | Unknown | Cancelled | Skipped (already updated) | Not started "
        "|\n|---|---|---|---|---|---|\n";
    text += "| " + std::to_string(counts.updated) + " | " + std::to_string(counts.failed) + " | " +
            std::to_string(counts.unknown) + " | " + std::to_string(counts.cancelled) + " | " +
            std::to_string(counts.skipped) + " | " + std::to_string(counts.notStarted) + " |\n\n";
    if (!report.stopReason.empty()) {
        text += "Stopped: " + Cell(report.stopReason) + "\n\n";
    }
    if (const std::string device_times = DeviceTimesText(report.results); !device_times.empty()) {
        text += "Time " + device_times + ".\n\n";
    }
    text += "## Failures\n\n";
    bool any = false;
    for (const DeviceResult& result : report.results) {
        if (Failed(result.outcome) || result.outcome == DeviceOutcome::kCancelled) {
            // The header is written with the first matching row, so a run without failures shows
            // "None." and no empty table. Cancelled devices are listed here too, although Failed
            // does not include them.
            if (!any) {
                text += "| Device | S/N | Result | Images | Reason |\n|---|---|---|---|---|\n";
            }
            any = true;
            text += DeviceRow(result, false, false);
        }
    }
    text += any ? "\n" : "None.\n\n";
    // --verify adds each device's versions before -> after and the verify's result.
    const bool verified = std::any_of(report.results.begin(), report.results.end(),
                                      [](const DeviceResult& result) { return !result.verify.empty(); });
    text +=
        verified
            ? "## Devices\n\n| Device | S/N | Result | Images | Time | Versions | Verify | Reason "
              "|\n|---|---|---|---|---|---|---|---|\n"
            : "## Devices\n\n| Device | S/N | Result | Images | Time | Reason |\n|---|---|---|---|---|---|\n";
    // Lists all devices in the order of the results, including those already shown under the
    // failures.
    for (const DeviceResult& result : report.results) {
        text += DeviceRow(result, true, verified);
    }
    return text;
}
