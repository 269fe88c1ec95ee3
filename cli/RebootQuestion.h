#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "cli/CliCommand.h"
#include "cli/UpdateReporter.h"
#include "io/PollEvent.h"
#include "update/FwOperator.h"

// The reboot question of every device of an update, answered as the command line says:
// --reboot yes, --no-reboot no, otherwise asked on the terminal (one device at a time) and
// answered no when standard input is no terminal.
class RebootQuestion {
public:
    explicit RebootQuestion(RebootChoice choice);
    RebootQuestion(const RebootQuestion&) = delete;
    RebootQuestion& operator=(const RebootQuestion&) = delete;

    // Told while a question holds the terminal; none by default.
    void SetReporter(UpdateReporter* reporter) { reporter_ = reporter; }
    bool Ask(const std::string& device, std::string_view question);
    // Any thread: an open question and every later one are answered no.
    void Cancel();

private:
    // One line from standard input; false when cancelled or at its end.
    bool ReadAnswer(std::string& answer);

    RebootChoice choice_;
    UpdateReporter* reporter_ = nullptr;
    bool terminal_;
    PollEvent cancelled_;
    std::mutex askLock_;  // one question on the terminal at a time
};

// The question as one job's operator, naming its device.
class DeviceRebootOperator : public FwOperator {
public:
    DeviceRebootOperator(RebootQuestion& question, std::string device)
        : question_(question), device_(std::move(device)) {}

    bool ConfirmReboot(std::string_view question) override {
        confirmed_ = question_.Ask(device_, question);
        return confirmed_;
    }
    // The job's thread has ended: whether the reboot was answered yes.
    bool Confirmed() const { return confirmed_; }

private:
    RebootQuestion& question_;
    std::string device_;
    bool confirmed_ = false;  // the job's thread writes it, read after it ended
};
