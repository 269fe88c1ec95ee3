#include "cli/UpdateCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/CommandLine.h"
#include "cli/FleetUpdate.h"
#include "cli/InterruptWatcher.h"

namespace {

constexpr int32_t kMsPerSecond = 1000;

ReportStyle StyleOf(const CliCommand& command) {
    if (command.json) {
        return ReportStyle::kJson;
    }
    if (command.quiet) {
        return ReportStyle::kQuietLines;
    }
    return isatty(STDOUT_FILENO) == 1 ? ReportStyle::kTerminal : ReportStyle::kLines;
}

}  // namespace

int RunUpdate(const CliCommand& command, const FwSettings& settings) {
    UpdatePlan plan = PlanUpdate(command);
    if (!plan.refusal.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", plan.refusal.c_str());
        return kExitUsage;
    }
    const std::unique_ptr<UpdateReporter> reporter = MakeReporter(StyleOf(command));
    std::vector<std::string> labels;
    for (const DeviceBatch& device : plan.devices) {
        labels.push_back(device.label);
    }
    reporter->Planned(plan.images, labels);
    JobLog log(command.logPath, *reporter);
    RebootQuestion question(command.reboot);
    question.SetReporter(reporter.get());
    FleetUpdate fleet(std::move(plan), log, *reporter, question);
    fleet.SetSettings(settings);
    if (command.verify) {
        fleet.SetVerify(command.verifyTimeoutS * kMsPerSecond);
    }
    std::vector<DeviceResult> results;
    int signal_number = 0;
    {
        int interrupts = 0;  // the watcher's thread only
        InterruptWatcher watcher([&] {
            if (++interrupts > 1) {
                // Leave without waiting: the log says what was started, the devices carry on.
                fleet.LogUnfinished();
                std::_Exit(kExitSignalBase + watcher.Signal());
            }
            // Asked before the cancel, which ends the jobs' waits and so their flashing phase.
            const std::vector<std::string> flashing = fleet.FlashingDevices();
            fleet.CancelAll();
            question.Cancel();
            for (const std::string& device : flashing) {
                reporter->Notice(device +
                                 " is writing its flash and keeps doing so: keep it powered until it "
                                 "has finished. Press Ctrl-C again to leave without waiting.");
            }
        });
        results = fleet.Run(command.parallel);
        signal_number = watcher.Signal();
    }
    reporter->Summary(results, signal_number != 0);
    return UpdateExitCode(results, signal_number, log.Lost());
}

int UpdateExitCode(const std::vector<DeviceResult>& results, int signal_number, bool log_lost) {
    if (signal_number != 0) {
        return kExitSignalBase + signal_number;
    }
    for (const DeviceResult& result : results) {
        if (result.outcome != DeviceOutcome::kOk) {
            return kExitFailed;
        }
    }
    return log_lost ? kExitLogNotWritten : kExitOk;
}
