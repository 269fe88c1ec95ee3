#pragma once

#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "cli/output/UpdateReporter.h"

// One JSON object per line and event, each with its "time" (ISO 8601, UTC, milliseconds):
// plan (images with their SHA-256, devices), job_start, progress (on a new phase or percent),
// message, job_end with result, serial number, why it failed (reason, code, device_error,
// phase, cancelled), duration_ms and the image's sha256, verify (--verify: before -> after),
// reboot (rebooting, or pending when not told to), and the closing summary. docs/json-events.md describes
// every field. Text from a device is made printable before it is put into JSON.
class JsonReporter : public UpdateReporter {
public:
    explicit JsonReporter(std::FILE* out) : out_(out) {}

    void Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>& devices) override;
    void JobStarted(const std::string& device, const FwJob& job) override;
    void JobMessage(const std::string& device, const FwJob& job, const std::string& text) override;
    void JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) override;
    void JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) override;
    void Verified(const std::string& device, const FwJob& job, const VerifyReport& report) override;
    void Rebooting(const std::string& device, bool told_to_reboot) override;
    void WaveStarted(const WaveReport& wave) override;
    void WaveEnded(const WaveReport& wave) override;
    void Attempt(const AttemptReport& attempt) override;
    void Summary(const std::vector<DeviceResult>& results, bool interrupted) override;

private:
    struct Shown {
        FwPhase phase = FwPhase::kDone;
        int32_t percent = -1;
    };

    void Emit(QJsonObject event);

    std::mutex lock_;  // one event at a time
    std::FILE* out_;
    std::map<std::string, Shown> shown_;         // by device: the last progress printed
    std::map<std::string, std::string> sha256_;  // by image path; set before the first job
    // By device and slot: when its job started. Guarded by lock_.
    std::map<std::pair<std::string, int32_t>, std::chrono::steady_clock::time_point> started_;
};

// The time of an event: ISO 8601 in UTC with milliseconds, "2026-12-15T12:47:01.123Z".
QString EventTime();
// The event's common fields: its name, the device and the job's slot.
QJsonObject JobEvent(const char* name, const std::string& device, const FwJob& job);
