#pragma once

#include <cstdio>
#include <mutex>

#include "cli/output/UpdateReporter.h"

// Which lines the plain form writes: everything, or (--quiet) only failures and the summary.
enum class LineDetail { kAll, kFailuresOnly };

// Plain lines for logs and pipes: the images with their fingerprints, each job's texts
// prefixed with the device and slot, its end, then the summary.
class LineReporter : public UpdateReporter {
public:
    LineReporter(std::FILE* out, LineDetail detail)
        : out_(out), quiet_(detail == LineDetail::kFailuresOnly) {}

    void Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>& devices) override;
    void JobStarted(const std::string& device, const FwJob& job) override;
    void JobMessage(const std::string& device, const FwJob& job, const std::string& text) override;
    void JobProgress(const std::string&, const FwJob&, const FwProgress&) override {}
    void JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) override;
    void Verified(const std::string& device, const FwJob& job, const VerifyReport& report) override;
    void Rebooting(const std::string& device, bool told_to_reboot) override;
    void WaveStarted(const WaveReport& wave) override;
    void WaveEnded(const WaveReport& wave) override;
    void Attempt(const AttemptReport& attempt) override;
    void Summary(const std::vector<DeviceResult>& results, bool interrupted) override;

private:
    void Line(const std::string& text);

    std::mutex lock_;  // one line at a time
    std::FILE* out_;
    bool quiet_;
};

// " for device types 1285, 1286" for a manifest's image that names the types it fits; empty
// for an image that fits any device.
std::string FitsText(const PlannedImage& image);
// "ARM image: FILE (500 bytes, SHA-256 ...)" per image, shared by the line and terminal forms;
// a manifest's image names its types ("ARM image for device type 1285: ...").
std::string PlanText(const std::vector<PlannedImage>& images);
// The closing summary's rows, shared by the line and terminal forms; the counts follow them
// (MorningText). colour: each result painted (OK green, FAILED red, the others yellow).
std::string SummaryText(const std::vector<DeviceResult>& results, bool colour);
// "S/N:005.000001" (made printable), or "serial number not read" when none was read.
std::string SerialNoText(const std::string& serial_no);
// "update OK (S/N:...)" or "update FAILED (S/N:...)".
std::string JobEndText(const FwJob& job);
// "HOST:PORT: rebooting", once message 101 goes to the device.
std::string RebootingLine(const std::string& device);
// "reason: ..." for a job that failed, shared by the line and terminal forms; empty for one
// that succeeded.
std::string ReasonLine(const FwJobOutcome& outcome);
