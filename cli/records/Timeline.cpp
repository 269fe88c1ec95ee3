/*
 * Builds a track of timed phases for each device, in seconds since the run's start, from the
 * reports on their way to the wrapped reporter. Job reports open and close spans as they arrive,
 * and DeviceEnded puts the time before the first job in front once it is known. lock_ guards the
 * shared timeline and is released before a report is forwarded, so the wrapped reporter does not
 * run under it. SetReadings has to come before the devices start, as it marks where the first
 * reading of them all ended.
 */
#include "cli/records/Timeline.h"

#include <algorithm>

#include "cli/device/VerifyStep.h"

namespace {

// The job's phases as the timeline groups them.
TimelinePhase PhaseOf(FwPhase phase) {
    switch (phase) {
        case FwPhase::kUploading:
            return TimelinePhase::kUpload;
        case FwPhase::kFinishing:
        case FwPhase::kFlashing:
            return TimelinePhase::kFlash;
        default:
            return TimelinePhase::kReading;
    }
}

bool Open(const PhaseSpan& span) {
    // A running span has -1 as its end: {phase, 12.5, -1} is open, while one from 12.5 to 12.5 is
    // closed.
    return span.to < span.from;
}

}  // namespace

std::map<std::string, DeviceReading> ReadingsByLabel(const UpdatePlan& plan,
                                                     const std::vector<DeviceReading>& identities) {
    std::map<std::string, DeviceReading> readings;
    for (size_t i = 0; i < plan.devices.size() && i < identities.size(); ++i) {
        readings[plan.devices[i].label] = identities[i];
    }
    return readings;
}

TimelineRecorder::TimelineRecorder(UpdateReporter& inner, std::chrono::steady_clock::time_point run_start)
    : ForwardingReporter(inner), start_(run_start) {}

void TimelineRecorder::SetReadings(std::map<std::string, DeviceReading> readings) {
    const std::lock_guard<std::mutex> guard(lock_);
    timeline_.readUntil = Now();
    for (auto& [device, reading] : readings) {
        timeline_.devices[device].before = std::move(reading);
    }
}

double TimelineRecorder::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// The caller holds lock_. A last span that has already ended keeps its end, so a second close
// changes nothing.
void TimelineRecorder::CloseLocked(DeviceTrack& track, double now) {
    if (!track.spans.empty() && Open(track.spans.back())) {
        track.spans.back().to = now;
    }
}

void TimelineRecorder::BeginLocked(const std::string& device, TimelinePhase phase) {
    DeviceTrack& track = timeline_.devices[device];
    // Repeated progress within a phase goes on with the open span. kFinishing followed by
    // kFlashing also stays one span, since PhaseOf maps both to kFlash.
    if (!track.spans.empty() && Open(track.spans.back()) && track.spans.back().phase == phase) {
        return;
    }
    // One time serves both spans, so the old one ends exactly where the new one begins.
    const double now = Now();
    CloseLocked(track, now);
    track.spans.push_back({phase, now, -1});
}

void TimelineRecorder::JobStarted(const std::string& device, const FwJob& job) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        BeginLocked(device, TimelinePhase::kReading);
    }
    ForwardingReporter::JobStarted(device, job);
}

void TimelineRecorder::JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) {
    // The final phases open no span: PhaseOf would count them as reading, and JobEnded closes the
    // last span.
    if (progress.phase != FwPhase::kDone && progress.phase != FwPhase::kFailed) {
        const std::lock_guard<std::mutex> guard(lock_);
        BeginLocked(device, PhaseOf(progress.phase));
    }
    ForwardingReporter::JobProgress(device, job, progress);
}

void TimelineRecorder::JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        CloseLocked(timeline_.devices[device], Now());
    }
    ForwardingReporter::JobEnded(device, job, outcome);
}

void TimelineRecorder::Rebooting(const std::string& device, bool told_to_reboot) {
    if (told_to_reboot) {
        const std::lock_guard<std::mutex> guard(lock_);
        BeginLocked(device, TimelinePhase::kReboot);
    }
    ForwardingReporter::Rebooting(device, told_to_reboot);
}

void TimelineRecorder::Verified(const std::string& device, const FwJob& job, const VerifyReport& report) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        DeviceTrack& track = timeline_.devices[device];
        // The verify ran from the last job's end (the wait for the restart included) until now.
        const double now = Now();
        const double from = track.spans.empty() ? now : track.spans.back().to;
        track.spans.push_back({TimelinePhase::kVerify, from, now});
        // A failed reading before the verify does not replace the one from SetReadings; the
        // reading after it is stored either way.
        if (report.before.Read()) {
            track.before = report.before;
        }
        track.after = report.after;
    }
    ForwardingReporter::Verified(device, job, report);
}

void TimelineRecorder::DeviceEnded(const DeviceResult& result) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        DeviceTrack& track = timeline_.devices[result.label];
        const double now = Now();
        CloseLocked(track, now);
        // Every device was read first; then it waited (for its wave or a free worker) until it
        // started, and was read again before its first job.
        const double started = std::max(timeline_.readUntil, now - result.seconds);
        // With all devices read by 4 s and this one ending at 100 s after 60 s of its own, started
        // is 40. A first job at 43 then gives reading 0 to 4, waiting 4 to 40 and reading 40 to
        // 43. Without any span, the time from started to now counts as reading.
        const double first_job = track.spans.empty() ? now : track.spans.front().from;
        std::vector<PhaseSpan> head = {{TimelinePhase::kReading, 0, timeline_.readUntil},
                                       {TimelinePhase::kWaiting, timeline_.readUntil, started}};
        if (first_job > started) {
            head.push_back({TimelinePhase::kReading, started, first_job});
        }
        // Each call puts another head in front, so a device must be reported as ended only once.
        track.spans.insert(track.spans.begin(), head.begin(), head.end());
    }
    ForwardingReporter::DeviceEnded(result);
}

void TimelineRecorder::WaveStarted(const WaveReport& wave) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        timeline_.waves.push_back({wave.wave, Now(), -1});
    }
    ForwardingReporter::WaveStarted(wave);
}

void TimelineRecorder::WaveEnded(const WaveReport& wave) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // Closes the latest wave, so waves must not overlap; an end without a start is ignored.
        if (!timeline_.waves.empty()) {
            timeline_.waves.back().to = Now();
        }
    }
    ForwardingReporter::WaveEnded(wave);
}

RunTimeline TimelineRecorder::Timeline() const {
    const std::lock_guard<std::mutex> guard(lock_);
    // The total goes into a copy, so this can be asked for during the run; spans and waves still
    // open keep -1 as their end.
    RunTimeline timeline = timeline_;
    timeline.seconds = Now();
    return timeline;
}
