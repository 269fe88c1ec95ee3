#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/output/UpdateReporter.h"
#include "cli/request/CliCommand.h"
#include "io/PollEvent.h"
#include "update/FwOperator.h"

// An answer typed to the reboot question: y (or j) yes, n or nothing no, a yes to this and
// every later device, q no to this and every later one.
enum class RebootAnswer { kYes, kNo, kYesToAll, kNoToAll };

RebootAnswer ReadRebootAnswer(std::string_view line);

// The reboot question of every device of an update, answered as the command line says:
// --reboot yes, --no-reboot no, otherwise asked on the terminal (one device at a time, until
// an "all" answer settles the rest) and answered no when standard input is no terminal.
// Every answer goes to the reporter: "rebooting" or a pending reboot.
class RebootQuestion {
public:
    // Where the question is asked: the terminal's standard input and error by default.
    struct Terminal {
        int input = 0;
        std::FILE* output = stderr;
        bool isTerminal = false;
        std::string language = "en";  // "de": the German question follows the English one
    };
    static Terminal StandardTerminal();

    RebootQuestion(RebootChoice choice, Terminal terminal = StandardTerminal());
    RebootQuestion(const RebootQuestion&) = delete;
    RebootQuestion& operator=(const RebootQuestion&) = delete;

    // Told of every answer, and while a question holds the terminal; none by default.
    void SetReporter(UpdateReporter* reporter) { reporter_ = reporter; }
    // question: the device's own (German) text, shown after the English one under a German
    // locale.
    bool Ask(const std::string& device, std::string_view question);
    // Any thread: an open question and every later one are answered no, --reboot or not.
    void Cancel();

private:
    bool Answer(const std::string& device, std::string_view question);
    // One line from the input; false when cancelled or at its end.
    bool ReadLine(std::string& line);

    std::atomic<RebootChoice> choice_;  // an "all" answer settles it for the devices after
    Terminal terminal_;
    UpdateReporter* reporter_ = nullptr;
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
