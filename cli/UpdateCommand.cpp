/*
 * Runs one update from the parsed command to the exit code. Each check runs only while no refusal
 * stands, and a refusal ends the run before anything is sent. The remaining plan moves into
 * FleetUpdate, RunRollout fills one result per device, and events pass through a chain of
 * reporters on the way to the terminal. At the end the results join those decided earlier, and the
 * report, the summary and the exit code come from that one list.
 */
#include "cli/UpdateCommand.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "cli/CommandLine.h"
#include "cli/FleetIdentity.h"
#include "cli/FleetLimits.h"
#include "cli/FleetUpdate.h"
#include "cli/HostAddress.h"
#include "cli/HtmlReport.h"
#include "cli/InterruptWatcher.h"
#include "cli/ManifestRun.h"
#include "cli/MorningReport.h"
#include "cli/OutputPaths.h"
#include "cli/ResumePlan.h"
#include "cli/Rollout.h"
#include "cli/StateRecorder.h"
#include "platform/ReplaceFile.h"

namespace {

constexpr int32_t kMsPerSecond = 1000;

// JSON wins over quiet, and both win over the terminal test. Output sent to a pipe or file gets
// plain lines, without cursor movement.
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
    // Taken before the checks, so the reported duration includes them. The timeline counts from
    // the same moment.
    const auto started = std::chrono::steady_clock::now();
    RunReport report;
    report.started = UtcTimeNow();
    const bool manifest = !command.manifestPath.empty();
    ManifestPlan decided;
    std::vector<DeviceResult> unsent;  // --manifest: every device, those that get nothing decided
    // Before anything else: an output must neither destroy an input nor hold the run.
    const std::vector<NamedPath> outputs = UpdateOutputs(command);
    std::string refusal = FindOutputClash(UpdateInputs(command), outputs);
    if (refusal.empty()) {
        refusal = FindUnwritableOutput(outputs);
    }
    StateFile state;
    if (refusal.empty() && manifest) {
        // Every file the manifest names is an input, needed by a device of this run or not.
        decided = ReadManifestPlan(command);
        refusal = !decided.refusal.empty() ? decided.refusal
                                           : FindOutputClash(ManifestImageInputs(decided.images), outputs);
        // A manifest run opens the state file before planning, because PlanManifestUpdate needs
        // its records. Without a manifest it is opened after the plan.
        if (refusal.empty() && !command.statePath.empty()) {
            refusal = state.Open(command.statePath);  // its records tell which reboots are pending
        }
    }
    // An earlier refusal travels on in an otherwise empty plan, so the one test further down
    // prints it whichever check found it.
    UpdatePlan plan = !refusal.empty() ? UpdatePlan{{}, {}, {}, refusal}
                      : manifest       ? PlanManifestUpdate(command, decided, state.Records(), unsent)
                                       : PlanUpdate(command);
    if (plan.refusal.empty() && !manifest && !command.statePath.empty()) {
        plan.refusal = state.Open(command.statePath);
    }
    if (plan.refusal.empty()) {
        plan.refusal = FleetLimitRefusal(command.parallel, plan.devices.size(), "updating");
    }
    // Who each device is, before anything is sent: one device under two names, and a device
    // the state file knows, are told by their serial numbers, not by how they were written.
    std::vector<DeviceReading> identities;
    // A single device with neither manifest nor state file skips this pass: there is no second
    // device to compare it with and no record to look up.
    if (plan.refusal.empty() && (manifest || plan.devices.size() > 1 || !command.statePath.empty())) {
        if (manifest) {
            identities = ReadingsOf(plan, decided);  // read for the decisions already
        } else {
            // Declared before the watcher, whose callback refers to it, so it outlives the
            // watcher.
            PollEvent abort;
            InterruptWatcher watcher([&abort] { abort.Set(); });
            identities = ReadIdentities(plan, command.parallel, &abort);
            // An interrupt here returns without summary or report, as no image has been sent yet.
            if (watcher.Signal() != 0) {
                return kExitSignalBase + watcher.Signal();
            }
        }
        plan.refusal = FindSerialListedTwice(plan, identities);
        NoteDecidedUnits(plan, identities, manifest);
    }
    if (!plan.refusal.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", plan.refusal.c_str());
        return kExitUsage;
    }
    const std::map<std::string, std::string> serial_numbers = SerialNumbers(plan, identities);
    std::map<std::string, DeviceReading> readings = ReadingsByLabel(plan, identities);
    // A manifest decides by the versions the devices read; the state file by what it recorded.
    std::vector<DeviceResult> all =
        manifest ? std::move(unsent) : DropUpdated(plan, state.Records(), identities, command.verify);
    // Copied now because the plan is moved into the fleet further down. The labels are collected
    // early for the same reason.
    report.images = plan.images;
    const std::unique_ptr<UpdateReporter> terminal = MakeReporter(StyleOf(command));
    StateRecorder recorder(*terminal, state);
    recorder.SetSerialNumbers(serial_numbers);
    // Without a state path the recorder is bypassed and events go straight to the terminal
    // reporter.
    UpdateReporter* reporter = command.statePath.empty() ? terminal.get() : &recorder;
    // --report FILE.html draws each device's phases: they are taken as they happen.
    const bool html = WantsHtml(command.reportPath);
    // Binds to the reporter chosen so far, before the pointer may be turned to the timeline
    // itself. With both in use the chain is timeline, recorder, terminal, and each is declared
    // after the one it refers to.
    TimelineRecorder timeline(*reporter, started);
    if (html) {
        timeline.SetReadings(std::move(readings));
        reporter = &timeline;
    }
    bool lost = false;
    if (manifest) {
        report.release = ReleaseTrustLine(command.manifestPath, decided.trust);
        state.SetRelease(report.release);
        ShowDecisions(decided, command);
        if (!command.statePath.empty()) {
            RecordUnsent(decided, recorder);
        }
    }
    std::vector<std::string> labels;
    for (const DeviceBatch& device : plan.devices) {
        labels.push_back(device.label);
    }
    if (!command.json && !command.quiet) {
        WriteOutput(stdout, DefaultPortLine(command.devices));
    }
    reporter->Planned(plan.images, labels);
    JobLog log(command.logPath, *reporter);
    RebootQuestion question(command.reboot);
    question.SetReporter(reporter);
    // The plan is empty of use after this move; later code takes labels and report.images instead.
    FleetUpdate fleet(std::move(plan), log, *reporter, question);
    fleet.SetSettings(settings);
    if (command.verify) {
        fleet.SetVerify(command.verifyTimeoutS * kMsPerSecond);
    }
    fleet.SetRetries(command.retries, command.retryPauseS * kMsPerSecond);
    // Without a manifest every device gets the images, those done before (--state) included.
    const RolloutPlaces places = RolloutPlacesOf(all, !manifest);
    // Labels are filled in beforehand, so a device the rollout does not reach is still named in
    // the results.
    std::vector<DeviceResult> results(fleet.DeviceCount());
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].label = labels[i];
    }
    int signal_number = 0;
    {
        int interrupts = 0;  // the watcher's thread only
        // The first signal asks the fleet to stop all but the devices writing flash and reports
        // that; the next one cancels everything. The callback holds references to interrupts,
        // question and fleet, so the inner scope ends the watcher before any of them goes.
        InterruptWatcher watcher([&] {
            question.Cancel();
            if (++interrupts > 1) {
                // Leave without waiting: a device still writing its flash ends as "unknown".
                fleet.CancelAll();
                return;
            }
            reporter->Stopping(fleet.StopAllButFlashing(), command.flashTimeoutS);
        });
        report.stopReason = RunRollout(fleet, command.parallel, {command.waves, command.maxFailed}, places,
                                       results, *reporter);
        // Read while the watcher still exists, and kept outside its scope for the exit code.
        signal_number = watcher.Signal();
    }
    report.results = WithRunResults(std::move(all), results);
    report.interrupted = signal_number != 0;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    reporter->Summary(report.results, report.interrupted);
    if (!command.json) {
        WriteOutput(stdout, MorningText(report));
    }
    // A log or state record that could not be written does not stop the update; it shows in the
    // exit code.
    lost = lost || log.Lost() || recorder.Lost();
    if (!command.reportPath.empty()) {
        // Written after the summary, so a failure appears as a notice below it and counts as lost
        // output.
        if (const platform::FileWriteResult written = platform::ReplaceFile(
                command.reportPath,
                html ? HtmlPage(report, timeline.Timeline(), RunSettings(command, report.images))
                     : MorningMarkdown(report));
            !written) {
            reporter->Notice("cannot write the report " + command.reportPath + ": " + written.reason);
            lost = true;
        }
    }
    const int code = UpdateExitCode(report.results, signal_number, lost);
    // A stopped rollout replaces only the general failure code. The codes for a signal or for lost
    // output stay as they are.
    return code == kExitFailed && !report.stopReason.empty() ? kExitRolloutStopped : code;
}

// The order sets the priority: signal, then device failure, then lost output. Skipped devices
// count as success, while one that was not run counts as failed. SIGINT, signal 2, gives
// kExitSignalBase + 2.
int UpdateExitCode(const std::vector<DeviceResult>& results, int signal_number, bool log_lost) {
    if (signal_number != 0) {
        return kExitSignalBase + signal_number;
    }
    for (const DeviceResult& result : results) {
        if (result.outcome != DeviceOutcome::kOk && result.outcome != DeviceOutcome::kSkipped) {
            return kExitFailed;
        }
    }
    return log_lost ? kExitLogNotWritten : kExitOk;
}
