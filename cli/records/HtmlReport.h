#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/output/MorningReport.h"
#include "cli/records/Timeline.h"
#include "cli/request/CliCommand.h"

// The settings a report names, as label and value: the images with their SHA-256, how many
// devices ran at once, waves, failure limit, retries, reboot and verify.
using ReportSettings = std::vector<std::pair<std::string, std::string>>;
ReportSettings RunSettings(const CliCommand& command, const std::vector<PlannedImage>& images);

// Whether --report FILE asks for the HTML page rather than Markdown.
bool WantsHtml(const std::string& path);

// One self-contained page (no script, no file beside it: inline CSS and SVG) for a person who
// looks at the run: its counts and settings, every device (failed first) and a timeline of
// each device's phases against the run's clock. Every text from a device or the command line
// is escaped. It prints on A4 without cutting a row.
std::string HtmlPage(const RunReport& report, const RunTimeline& timeline, const ReportSettings& settings);
