#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/device/DeviceReading.h"
#include "cli/output/ForwardingReporter.h"
#include "cli/request/UpdatePlan.h"

// What a device was doing, as the report's timeline draws it.
enum class TimelinePhase { kWaiting, kReading, kUpload, kFlash, kReboot, kVerify };

// One phase of a device, in seconds from the run's start.
struct PhaseSpan {
    TimelinePhase phase = TimelinePhase::kWaiting;
    double from = 0;
    double to = -1;  // below from while the phase lasts
};

struct DeviceTrack {
    std::vector<PhaseSpan> spans;  // in time order; a gap is the pause before a retry
    DeviceReading before;          // --verify, else the reading that identified it
    DeviceReading after;           // --verify: read after the update
};

struct WaveSpan {
    int32_t wave = 0;
    double from = 0;
    double to = 0;
};

struct RunTimeline {
    std::map<std::string, DeviceTrack> devices;  // by label
    std::vector<WaveSpan> waves;
    double readUntil = 0;  // the identity reading of every device before the first job ended then
    double seconds = 0;    // the run's length so far
};

// Each device's reading (identities: one per device of the plan, or none) by its label.
std::map<std::string, DeviceReading> ReadingsByLabel(const UpdatePlan& plan,
                                                     const std::vector<DeviceReading>& identities);

// Passes every report on and keeps, per device, when each of its phases began and ended, and
// when each wave ran, against the run's clock.
class TimelineRecorder : public ForwardingReporter {
public:
    TimelineRecorder(UpdateReporter& inner, std::chrono::steady_clock::time_point run_start);

    // Before the first job, once every device was read: what identified each device (by label),
    // for its versions before.
    void SetReadings(std::map<std::string, DeviceReading> readings);

    void JobStarted(const std::string& device, const FwJob& job) override;
    void JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) override;
    void JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) override;
    void Verified(const std::string& device, const FwJob& job, const VerifyReport& report) override;
    void Rebooting(const std::string& device, bool told_to_reboot) override;
    void DeviceEnded(const DeviceResult& result) override;
    void WaveStarted(const WaveReport& wave) override;
    void WaveEnded(const WaveReport& wave) override;

    RunTimeline Timeline() const;

private:
    double Now() const;
    // Ends the device's open phase (unless it is this one) and opens this one.
    void BeginLocked(const std::string& device, TimelinePhase phase);
    void CloseLocked(DeviceTrack& track, double now);

    const std::chrono::steady_clock::time_point start_;
    mutable std::mutex lock_;  // guards timeline_: device workers report at any time
    RunTimeline timeline_;
};
