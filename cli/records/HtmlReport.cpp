/*
 * Builds the HTML page of a finished run as one string: HtmlPage joins the fragments its helpers
 * return for the counts, the settings, the device table and the timeline. The results and the
 * timeline are joined by the device's label, and a device without a track gets stand-by values
 * instead of being dropped. Plain text passes through Html where it is put into markup, so
 * RunSettings returns its labels and values unescaped. Colours hang on class names alone: what
 * ResultClass and kPhases name has to exist as a selector in kStyle.
 */
#include "cli/records/HtmlReport.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "frontend/FwVersionText.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"

namespace {

constexpr double kTrackWidth = 1000;  // the timeline's user units across the run
// Counts the gaps, not the labels: 4 gives five labels, at 0, 25, 50, 75 and 100 % of the run.
constexpr int32_t kAxisTicks = 4;

// Text for the page: made printable, and HTML's signs become entities, so no text from a device
// or a file name can become markup.
std::string Html(const std::string& text) {
    // PrintableText runs first, so whatever it returns is escaped too. Both quote signs are
    // replaced because the result also goes into attributes, such as the title of a timeline row.
    // The bytes of a multi-byte UTF-8 character match none of the cases and pass unchanged.
    std::string html;
    for (const char c : PrintableText(text)) {
        switch (c) {
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '&':
                html += "&amp;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\'':
                html += "&#39;";
                break;
            default:
                html += c;
        }
    }
    return html;
}

// The format must take exactly one double. The text is cut at 31 characters, room enough for
// seconds, percentages and track units.
std::string Number(double value, const char* format = "%.1f") {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

// Failed devices first: they need a person.
int32_t Rank(DeviceOutcome outcome) {
    // A smaller rank stands higher in the device table. Unknown shares 0 with failed, since a
    // device left while it wrote its flash needs a look just as much. A value outside the enum
    // also lands on 0, at the top rather than hidden at the end.
    switch (outcome) {
        case DeviceOutcome::kFailed:
        case DeviceOutcome::kUnknown:
            return 0;
        case DeviceOutcome::kCancelled:
            return 1;
        case DeviceOutcome::kNotRun:
            return 2;
        case DeviceOutcome::kOk:
            return 3;
        case DeviceOutcome::kSkipped:
            return 4;
    }
    return 0;
}

// The CSS class of a result; its colour comes from the style sheet.
const char* ResultClass(DeviceOutcome outcome) {
    // The same names serve the count boxes, the rows of both tables and the legend, so renaming
    // one means changing its selectors in kStyle as well.
    switch (outcome) {
        case DeviceOutcome::kOk:
            return "ok";
        case DeviceOutcome::kFailed:
            return "failed";
        case DeviceOutcome::kUnknown:
            return "unknown";
        case DeviceOutcome::kCancelled:
            return "cancelled";
        case DeviceOutcome::kSkipped:
            return "skipped";
        case DeviceOutcome::kNotRun:
            return "notrun";
    }
    return "notrun";
}

// How a phase is shown: name is the wording in the legend and the tooltips, css the class that
// sets its shade. Both go into the page unescaped, so they must stay free of HTML's signs.
struct PhaseLook {
    TimelinePhase phase;
    const char* name;
    const char* css;
};
// The legend lists the phases in this order. A new phase needs an entry here and a matching class
// in kStyle.
constexpr std::array<PhaseLook, 6> kPhases = {{{TimelinePhase::kWaiting, "waiting for its wave", "p-wait"},
                                               {TimelinePhase::kReading, "reading", "p-read"},
                                               {TimelinePhase::kUpload, "upload", "p-upload"},
                                               {TimelinePhase::kFlash, "flash", "p-flash"},
                                               {TimelinePhase::kReboot, "reboot", "p-reboot"},
                                               {TimelinePhase::kVerify, "verify", "p-verify"}}};

// The phase must have an entry in kPhases: the search result is dereferenced without a test for
// the end.
const PhaseLook& LookOf(TimelinePhase phase) {
    return *std::find_if(kPhases.begin(), kPhases.end(),
                         [phase](const PhaseLook& look) { return look.phase == phase; });
}

// Result hues; each phase a lighter or darker shade of its device's result, waiting grey.
const char* const kStyle = R"(
@page { size: A4; margin: 12mm; }
* { box-sizing: border-box; }
body { font: 10pt/1.35 "DejaVu Sans", Arial, sans-serif; color: #1b1b1b; margin: 16px; }
h1 { font-size: 16pt; margin: 0 0 4px; }
h2 { font-size: 12pt; margin: 18px 0 6px; break-after: avoid; }
.when { color: #555; margin: 0 0 10px; }
.counts { display: flex; flex-wrap: wrap; gap: 6px; margin: 8px 0; }
.count { border: 1px solid #ccc; border-left: 6px solid var(--c); padding: 4px 10px; min-width: 90px; }
.count b { display: block; font-size: 15pt; }
.stopped { border: 2px solid hsl(0 65% 45%); background: hsl(0 80% 96%); padding: 6px 10px; font-weight: bold; }
table { border-collapse: collapse; width: 100%; }
th, td { border-bottom: 1px solid #ddd; padding: 3px 5px; text-align: left; vertical-align: top; }
thead { display: table-header-group; }
thead th { background: #eee; }
tr { break-inside: avoid; page-break-inside: avoid; }
td.versions { white-space: nowrap; font-family: "DejaVu Sans Mono", monospace; font-size: 8.5pt; }
.result { font-weight: bold; white-space: nowrap; }
.ok { --c: hsl(140 55% 38%); } .failed { --c: hsl(0 70% 45%); } .unknown { --c: hsl(30 90% 45%); }
.cancelled { --c: hsl(275 45% 50%); } .skipped { --c: hsl(210 40% 55%); } .notrun { --c: hsl(0 0% 55%); }
td.result { color: var(--c); }
.timeline th { width: 24%; font-weight: normal; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
  max-width: 0; border-left: 6px solid var(--c); }
.timeline td { padding: 2px 0; }
.timeline svg { display: block; width: 100%; height: 12px; }
.axis { position: relative; height: 14px; font-size: 8pt; color: #555; }
.axis span { position: absolute; transform: translateX(-50%); white-space: nowrap; }
.axis span:first-child { transform: none; } .axis span:last-child { transform: translateX(-100%); }
.legend { display: flex; flex-wrap: wrap; gap: 4px 14px; margin: 4px 0 8px; font-size: 9pt; }
.legend i { display: inline-block; width: 22px; height: 10px; margin-right: 4px; vertical-align: middle; }
svg rect { fill: hsl(var(--h) var(--s) var(--l)); }
.ok svg, .ok.key { --h: 140; --s: 50%; } .failed svg, .failed.key { --h: 0; --s: 70%; }
.unknown svg, .unknown.key { --h: 30; --s: 90%; } .cancelled svg, .cancelled.key { --h: 275; --s: 45%; }
.skipped svg, .skipped.key { --h: 210; --s: 35%; } .notrun svg, .notrun.key { --h: 0; --s: 0%; }
.p-read { --l: 80%; } .p-upload { --l: 60%; } .p-flash { --l: 44%; } .p-reboot { --l: 33%; } .p-verify { --l: 24%; }
rect.p-wait { fill: #e9e9e9; }
i.key { background: hsl(var(--h) var(--s) var(--l, 55%)); } i.p-wait { background: #e9e9e9; }
line.wave { stroke: #333; stroke-width: 1; stroke-dasharray: 3 2; vector-effect: non-scaling-stroke; }
@media print {
  body { margin: 0; font-size: 8.5pt; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

std::string CountsHtml(const RunReport& report) {
    const RunCounts counts = CountOutcomes(report.results);
    // Each cell is the count, then its wording and its CSS class. Boxes with a count of 0 are
    // shown too, so the row looks alike for every run.
    const std::array<std::pair<int32_t, std::pair<const char*, const char*>>, 6> cells = {{
        {counts.updated, {"updated", "ok"}},
        {counts.failed, {"failed", "failed"}},
        {counts.unknown, {"unknown", "unknown"}},
        {counts.cancelled, {"cancelled", "cancelled"}},
        {counts.skipped, {"skipped (already updated)", "skipped"}},
        {counts.notStarted, {"not started", "notrun"}},
    }};
    std::string html = "<div class=\"counts\">";
    for (const auto& [count, name] : cells) {
        html += "<div class=\"count " + std::string(name.second) + "\"><b>" + std::to_string(count) + "</b>" +
                name.first + "</div>";
    }
    html += "<div class=\"count notrun\"><b>" + std::to_string(report.results.size()) + "</b>devices, " +
            Html(DurationText(report.seconds)) + "</div></div>\n";
    // The two conditions are independent: a run can show either line, both or none.
    if (!report.stopReason.empty()) {
        html += "<p class=\"stopped\">Stopped: " + Html(report.stopReason) + "</p>\n";
    }
    if (report.interrupted) {
        html += "<p class=\"stopped\">Interrupted by a signal.</p>\n";
    }
    return html;
}

std::string SettingsHtml(const ReportSettings& settings) {
    std::string html = "<table class=\"settings\"><tbody>\n";
    // Both columns are escaped here, so a caller that escaped them beforehand would show entities
    // as text.
    for (const auto& [label, value] : settings) {
        html += "<tr><th>" + Html(label) + "</th><td>" + Html(value) + "</td></tr>\n";
    }
    return html + "</tbody></table>\n";
}

// "ARM 1.2.0.3" per image, one a line; "-" for a reading that failed.
std::string VersionsHtml(const DeviceReading& reading, const std::vector<std::string>& images) {
    // A reading that succeeded but holds no versions shows "-" as well.
    if (!reading.Read() || reading.versions.empty()) {
        return "-";
    }
    std::string html;
    for (const std::string& image : images) {
        // The break goes before each image but the first and stays outside Html, which would turn
        // it into visible text.
        html +=
            (html.empty() ? "" : "<br>") + Html(image) + " " + Html(FwVersionText(reading.VersionOf(image)));
    }
    return html;
}

// The images a device got or was to get: its own list, else the run's.
std::vector<std::string> ImagesOf(const DeviceResult& result, const std::vector<PlannedImage>& planned) {
    std::vector<std::string> images;
    // Splits at commas. For "A,BC" the first comma is at 1 and gives "A"; from 2 on none is found,
    // the end is capped at the size 4, which gives "BC", and start becomes 5, ending the loop.
    // Without the cap, npos + 1 would wrap to 0 and the loop would start over. Spaces are not
    // trimmed.
    for (size_t start = 0; start < result.images.size();) {
        const size_t comma = std::min(result.images.find(',', start), result.images.size());
        images.push_back(result.images.substr(start, comma - start));
        start = comma + 1;
    }
    // The run's images count only when the device's own list is empty; the two are never mixed.
    for (const PlannedImage& image : planned) {
        if (result.images.empty()) {
            images.emplace_back(GetSlotName(image.slot));
        }
    }
    return images;
}

std::string DevicesHtml(const RunReport& report, const RunTimeline& timeline) {
    // Sorting pointers leaves report.results in its own order, which the timeline keeps.
    std::vector<const DeviceResult*> rows;
    for (const DeviceResult& result : report.results) {
        rows.push_back(&result);
    }
    // The sort must be stable so that devices of equal rank keep the order of the results: OK,
    // failed, unknown becomes failed, unknown, OK.
    std::stable_sort(rows.begin(), rows.end(), [](const DeviceResult* a, const DeviceResult* b) {
        return Rank(a->outcome) < Rank(b->outcome);
    });
    std::string html =
        "<table class=\"devices\"><thead><tr><th>Host</th><th>Serial number</th><th>Type</th><th>Before</th>"
        "<th>After</th><th>Verify</th><th>Result</th><th>Reason</th></tr></thead><tbody>\n";
    for (const DeviceResult* result : rows) {
        const auto track = timeline.devices.find(result->label);
        // Stands in for both readings of a device that has no track. The references below may bind
        // to it, so it has to live until the row is built.
        const DeviceReading none;
        const DeviceReading& before = track == timeline.devices.end() ? none : track->second.before;
        const DeviceReading& after = track == timeline.devices.end() ? none : track->second.after;
        // Serial number and type come from the later reading if it succeeded and told a type (0
        // counts as not told), otherwise from the one before the update. A device that did not
        // answer after its reboot thus still shows what it is.
        const DeviceReading& known = after.Read() && after.deviceType != 0 ? after : before;
        const std::vector<std::string> images = ImagesOf(*result, report.images);
        // The serial number a job read wins over the one from the readings. The attempts appear
        // only from the second on, below the result.
        html +=
            "<tr class=\"" + std::string(ResultClass(result->outcome)) + "\"><td>" + Html(result->label) +
            "</td><td>" + Html(result->serialNo.empty() ? known.serialNo : result->serialNo) + "</td><td>" +
            (known.Read() && known.deviceType != 0 ? std::to_string(known.deviceType) : "-") +
            "</td><td class=\"versions\">" + VersionsHtml(before, images) + "</td><td class=\"versions\">" +
            VersionsHtml(after, images) + "</td><td>" + Html(result->verify.empty() ? "-" : result->verify) +
            "</td><td class=\"result\">" + Html(ResultText(*result)) +
            (result->attempts > 1 ? "<br>" + std::to_string(result->attempts) + " attempts" : "") +
            "</td><td>" + Html(result->reason) + "</td></tr>\n";
    }
    return html + "</tbody></table>\n";
}

// The phase keys all take the hue of an OK device, so only their shade differs; the result keys
// all take the upload shade, so only their hue differs. Together they explain any bar as hue plus
// shade.
std::string LegendHtml() {
    std::string html = "<div class=\"legend\">";
    for (const PhaseLook& look : kPhases) {
        html += "<span><i class=\"key ok " + std::string(look.css) + "\"></i>" + look.name + "</span>";
    }
    for (const DeviceOutcome outcome : {DeviceOutcome::kOk, DeviceOutcome::kFailed, DeviceOutcome::kUnknown,
                                        DeviceOutcome::kCancelled, DeviceOutcome::kNotRun}) {
        html += "<span><i class=\"key p-upload " + std::string(ResultClass(outcome)) + "\"></i>" +
                Html(std::string(OutcomeName(outcome))) + "</span>";
    }
    return html + "<span>dashed line: a wave starts</span></div>\n";
}

// Labels the track's width in seconds: a run of 200 s gets 0.0, 50.0, 100.0, 150.0 and 200.0 s.
// The empty header cell keeps the axis above the bars instead of the device names. The positions
// are rounded to whole percents, so a tick count that does not divide 100 would shift the labels a
// little.
std::string AxisHtml(double seconds) {
    std::string html = "<tr><th></th><td><div class=\"axis\">";
    for (int32_t tick = 0; tick <= kAxisTicks; ++tick) {
        const double share = static_cast<double>(tick) / kAxisTicks;
        html += "<span style=\"left:" + Number(share * 100, "%.0f") + "%\">" + Number(share * seconds) +
                " s</span>";
    }
    return html + "</div></td></tr>\n";
}

// Draws one device's bar. Every track uses the same scale and is stretched to its cell whatever
// its shape, so equal times lie below each other and below the axis. track may be null; that and
// an empty span list both draw the bar of a device that never started.
std::string TrackSvg(const DeviceTrack* track, const RunTimeline& timeline) {
    const double seconds = timeline.seconds;
    // Track units per second: in a run of 200 s it is 5, so a span from 20 to 50 s starts at x 100
    // and is 150 wide. A run of 0 seconds gets scale 0 instead of a division by zero.
    const double scale = seconds > 0 ? kTrackWidth / seconds : 0;
    std::string svg = "<svg viewBox=\"0 0 " + Number(kTrackWidth, "%.0f") +
                      " 12\" preserveAspectRatio=\"none\" role=\"img\">";
    // A device that never started was read with the others, then waited to the end.
    const std::vector<PhaseSpan> never_started = {{TimelinePhase::kReading, 0, timeline.readUntil},
                                                  {TimelinePhase::kWaiting, timeline.readUntil, seconds}};
    for (const PhaseSpan& span : track == nullptr || track->spans.empty() ? never_started : track->spans) {
        // An end before the start means the span was never closed, and it is drawn to the end of
        // the run: from 40 to -1 in a run of 100 s becomes 40 to 100. Spans without length are
        // skipped below.
        const double to = span.to < span.from ? seconds : span.to;
        if (to <= span.from) {
            continue;
        }
        svg += "<rect class=\"" + std::string(LookOf(span.phase).css) + "\" x=\"" +
               Number(span.from * scale, "%.2f") + "\" y=\"2\" width=\"" +
               Number(std::max(0.0, to - span.from) * scale, "%.2f") + "\" height=\"8\"><title>" +
               LookOf(span.phase).name + " " + Number(span.from) + "-" + Number(to) + " s</title></rect>";
    }
    // Drawn after the bars, because SVG paints later elements on top. Each track repeats the
    // lines, which together mark the wave's start down the whole table.
    for (const WaveSpan& wave : timeline.waves) {
        const std::string x = Number(wave.from * scale, "%.2f");
        svg += "<line class=\"wave\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"0\" y2=\"12\"/>";
    }
    return svg + "</svg>";
}

// Rows keep the order of the results, unlike the device table. The row's class gives the bar its
// hue, and the title holds the full label because the style sheet cuts long ones. The axis sits in
// the table head, which print repeats on each page.
std::string TimelineHtml(const RunReport& report, const RunTimeline& timeline) {
    std::string html =
        LegendHtml() + "<table class=\"timeline\"><thead>" + AxisHtml(timeline.seconds) + "</thead><tbody>\n";
    for (const DeviceResult& result : report.results) {
        const auto track = timeline.devices.find(result.label);
        html += "<tr class=\"" + std::string(ResultClass(result.outcome)) + "\"><th title=\"" +
                Html(result.label) + "\">" + Html(result.label) + "</th><td>" +
                TrackSvg(track == timeline.devices.end() ? nullptr : &track->second, timeline) +
                "</td></tr>\n";
    }
    return html + "</tbody></table>\n";
}

// Shares whose texts are "1" and "10%" become "1,10%"; an empty list gives an empty string, which
// RunSettings replaces with "one wave".
std::string ShareList(const std::vector<DeviceShare>& shares) {
    std::string text;
    for (const DeviceShare& share : shares) {
        text += (text.empty() ? "" : ",") + share.Text();
    }
    return text;
}

}  // namespace

// The comparison is case-sensitive, and something must stand before the suffix: "a.html" is HTML,
// "a.HTML" and ".html" are not. The length test comes first because the subtraction would wrap for
// a shorter path.
bool WantsHtml(const std::string& path) {
    constexpr std::string_view kSuffix = ".html";
    return path.size() > kSuffix.size() &&
           path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// The order of the calls is the order of the rows on the page. Every image must have its bytes
// loaded, since their size is read through the pointer.
ReportSettings RunSettings(const CliCommand& command, const std::vector<PlannedImage>& images) {
    ReportSettings settings;
    for (const PlannedImage& image : images) {
        settings.emplace_back(std::string(GetSlotName(image.slot)) + " image",
                              image.path + " (" + std::to_string(image.bytes->size()) + " bytes, SHA-256 " +
                                  image.sha256 + ")");
    }
    if (!command.manifestPath.empty()) {
        settings.emplace_back("Manifest", command.manifestPath);
    }
    settings.emplace_back("Devices at once", std::to_string(command.parallel));
    settings.emplace_back("Waves", command.waves.empty() ? "one wave" : ShareList(command.waves));
    // Without an explicit limit the text depends on the waves: "0" when waves are given, "no
    // limit" when neither is.
    const bool staged = !command.waves.empty() || command.maxFailed;
    settings.emplace_back("Failures allowed", command.maxFailed ? command.maxFailed->Text()
                                              : staged          ? "0"
                                                                : "no limit");
    settings.emplace_back("Retries", command.retries == 0
                                         ? "none"
                                         : std::to_string(command.retries) + ", first after " +
                                               std::to_string(command.retryPauseS) + " s");
    settings.emplace_back("Reboot", command.reboot == RebootChoice::kAlways  ? "yes"
                                    : command.reboot == RebootChoice::kNever ? "no"
                                                                             : "asked");
    settings.emplace_back("Verify",
                          command.verify ? "within " + std::to_string(command.verifyTimeoutS) + " s" : "no");
    if (!command.statePath.empty()) {
        settings.emplace_back("State file", command.statePath);
    }
    return settings;
}

// The section helpers return finished markup and must not be escaped again; the start time and the
// duration are plain text and are. The helpers only read their arguments, so none depends on
// another having run first.
std::string HtmlPage(const RunReport& report, const RunTimeline& timeline, const ReportSettings& settings) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           // Nothing but the inline style may load or run, whatever a text smuggled in.
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
           "'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>zel-fwupdate rollout " +
           Html(report.started) + "</title>\n<style>" + kStyle +
           "</style>\n</head>\n<body>\n<h1>Firmware rollout</h1>\n" + "<p class=\"when\">Started " +
           Html(report.started) + " (UTC), took " + Html(DurationText(report.seconds)) + "</p>\n" +
           CountsHtml(report) + "<h2>Settings</h2>\n" + SettingsHtml(settings) + "<h2>Devices</h2>\n" +
           DevicesHtml(report, timeline) + "<h2>Timeline</h2>\n" + TimelineHtml(report, timeline) +
           "</body>\n</html>\n";
}
