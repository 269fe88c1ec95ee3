#pragma once

#include "cli/output/UpdateReporter.h"

// Passes every report on to the reporter it wraps: the base of the reporters that keep
// something of the run (state file, timeline) beside what the person watching sees. A
// derived reporter overrides what it keeps and calls this one's method to pass it on.
class ForwardingReporter : public UpdateReporter {
public:
    explicit ForwardingReporter(UpdateReporter& inner) : inner_(inner) {}

    void Planned(const std::vector<PlannedImage>& images, const std::vector<std::string>& devices) override {
        inner_.Planned(images, devices);
    }
    void JobStarted(const std::string& device, const FwJob& job) override { inner_.JobStarted(device, job); }
    void JobMessage(const std::string& device, const FwJob& job, const std::string& text) override {
        inner_.JobMessage(device, job, text);
    }
    void JobProgress(const std::string& device, const FwJob& job, const FwProgress& progress) override {
        inner_.JobProgress(device, job, progress);
    }
    void JobEnded(const std::string& device, const FwJob& job, const FwJobOutcome& outcome) override {
        inner_.JobEnded(device, job, outcome);
    }
    void Verified(const std::string& device, const FwJob& job, const VerifyReport& report) override {
        inner_.Verified(device, job, report);
    }
    void Rebooting(const std::string& device, bool told_to_reboot) override {
        inner_.Rebooting(device, told_to_reboot);
    }
    void DeviceEnded(const DeviceResult& result) override { inner_.DeviceEnded(result); }
    void WaveStarted(const WaveReport& wave) override { inner_.WaveStarted(wave); }
    void WaveEnded(const WaveReport& wave) override { inner_.WaveEnded(wave); }
    void Attempt(const AttemptReport& attempt) override { inner_.Attempt(attempt); }
    void Notice(const std::string& text) override { inner_.Notice(text); }
    void Stopping(const std::vector<std::string>& flashing, int32_t flash_timeout_s) override {
        inner_.Stopping(flashing, flash_timeout_s);
    }
    void QuestionOpened() override { inner_.QuestionOpened(); }
    void QuestionClosed() override { inner_.QuestionClosed(); }
    void Summary(const std::vector<DeviceResult>& results, bool interrupted) override {
        inner_.Summary(results, interrupted);
    }

private:
    UpdateReporter& inner_;
};
