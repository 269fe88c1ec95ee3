#include "cli/UpdateCommand.h"

#include <unistd.h>

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/FleetUpdate.h"
#include "cli/InterruptWatcher.h"

namespace {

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
    RebootQuestion question(command.reboot);
    question.SetReporter(reporter.get());
    FleetUpdate fleet(std::move(plan), command.logPath, *reporter, question);
    fleet.SetSettings(settings);
    std::vector<DeviceResult> results;
    bool interrupted = false;
    {
        InterruptWatcher watcher([&fleet, &question] {
            fleet.CancelAll();
            question.Cancel();
        });
        results = fleet.Run(command.parallel);
        interrupted = watcher.Interrupted();
    }
    reporter->Summary(results, interrupted);
    if (interrupted) {
        return kExitInterrupted;
    }
    for (const DeviceResult& result : results) {
        if (result.outcome != DeviceOutcome::kOk) {
            return kExitFailed;
        }
    }
    return kExitOk;
}
