#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output/UpdateReporter.h"
#include "cli/request/ImageFile.h"

// How the devices of a run ended, counted.
struct RunCounts {
    int32_t updated = 0;
    int32_t failed = 0;
    int32_t unknown = 0;  // left while flashing: whether the new image went in is not known
    int32_t cancelled = 0;
    int32_t skipped = 0;
    int32_t notStarted = 0;
};

RunCounts CountOutcomes(const std::vector<DeviceResult>& results);

// What a run came to, for a person reading it the next morning.
struct RunReport {
    std::vector<DeviceResult> results;
    std::vector<PlannedImage> images;
    std::string started;       // UTC, as the state file writes times
    double seconds = 0;        // the whole run
    std::string stopReason;    // why devices were not started (the rollout stopped); empty otherwise
    bool interrupted = false;  // a signal cancelled it
    std::string release{};     // --manifest: what was trusted of it (the run's first line)
};

// The lines after the summary: the counts, the durations and why the run stopped short.
std::string MorningText(const RunReport& report);
// The same as a Markdown page with every failure and its reason and every device's duration.
std::string MorningMarkdown(const RunReport& report);
// "1:05" for 65 seconds, "1:01:05" from an hour on.
std::string DurationText(double seconds);
