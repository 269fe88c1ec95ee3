/*
 * Carries an update from the check of its outputs to its exit code. RunUpdate lets DecideUpdate
 * choose the images, announces the plan, runs the jobs and writes the reports; a refusal, or a
 * signal during the decision, ends it before the first job. The jobs consume the decision, so what
 * the report needs from it is copied earlier. One RunReport gathers images, results and stop
 * reason on the way, and the exit code is worked out last from results, signal and lost output.
 */
#include "cli/commands/UpdateCommand.h"

#include <chrono>
#include <cstdio>

#include "cli/commands/RunListeners.h"
#include "cli/commands/UpdateDecision.h"
#include "cli/fleet/FleetUpdate.h"
#include "cli/fleet/InterruptWatcher.h"
#include "cli/fleet/Rollout.h"
#include "cli/output/MorningReport.h"
#include "cli/records/HtmlReport.h"
#include "cli/records/OutputPaths.h"
#include "cli/records/ResumePlan.h"
#include "cli/request/ExitCodes.h"
#include "cli/request/HostAddress.h"
#include "platform/ReplaceFile.h"

namespace {

// The command's times are in seconds, the jobs' in milliseconds: 90 becomes 90000.
constexpr int32_t kMsPerSecond = 1000;

int Refuse(const std::string& refusal) {
    std::fprintf(stderr, "zel-fwupdate: %s\n", refusal.c_str());
    return kExitUsage;
}

// Before anything else: an output must neither destroy an input nor hold the run.
std::string CheckOutputs(const CliCommand& command, const std::vector<NamedPath>& outputs) {
    // Clashes come first: whether an output can be written is tested only once it is known to
    // overwrite no input.
    const std::string refusal = FindOutputClash(UpdateInputs(command), outputs);
    return refusal.empty() ? FindUnwritableOutput(outputs) : refusal;
}

// Before the first job: the decisions, the records of the images not sent, the images.
void Announce(const CliCommand& command, const UpdateDecision& decided, StateFile& state,
              RunListeners& listeners) {
    // Set ahead of the records appended below, which carry the release.
    state.SetRelease(decided.release);
    if (!decided.announcement.empty()) {
        WriteOutput(stdout, decided.announcement);
    }
    // Without --state no file was opened that could take these records.
    if (!command.statePath.empty()) {
        for (const StateRecord& record : decided.decidedRecords) {
            listeners.State().Append(record);
        }
    }
    if (!command.json && !command.quiet) {
        WriteOutput(stdout, DefaultPortLine(command.devices));
    }
    std::vector<std::string> labels;
    for (const DeviceBatch& device : decided.plan.devices) {
        labels.push_back(device.label);
    }
    listeners.Reporter().Planned(decided.plan.images, labels);
}

struct RunEnd {
    int signal = 0;        // the signal that cancelled the run; 0: none
    bool logLost = false;  // a log line was not written
};

// The decided jobs, in waves where asked, until every device has ended or a second signal
// left the ones still flashing. report gets the results.
RunEnd RunJobs(const CliCommand& command, const FwSettings& settings, UpdateDecision decided,
               RunListeners& listeners, RunReport& report) {
    UpdateReporter& reporter = listeners.Reporter();
    JobLog log(command.logPath, reporter);
    RebootQuestion question(command.reboot);
    question.SetReporter(&reporter);
    std::vector<DeviceResult> results;
    // One labelled result per device, in the plan's order; made here because the plan is moved
    // into the fleet below.
    for (const DeviceBatch& device : decided.plan.devices) {
        results.emplace_back().label = device.label;
    }
    FleetUpdate fleet(std::move(decided.plan), log, reporter, question);
    fleet.SetSettings(settings);
    if (command.verify) {
        fleet.SetVerify(command.verifyTimeoutS * kMsPerSecond);
    }
    fleet.SetRetries(command.retries, command.retryPauseS * kMsPerSecond);
    // Taken while decided.all is still whole: it is moved into the merged results after the
    // rollout.
    const RolloutPlaces places = RolloutPlacesOf(decided.all, decided.wavesCountDone);
    RunEnd end;
    {
        // The block keeps the watcher alive for the rollout only, and its signal is read before it
        // goes.
        int interrupts = 0;  // the watcher's thread only
        InterruptWatcher watcher([&] {
            question.Cancel();
            // The first signal makes the count 1 and stops all but the flashing devices; the
            // second makes it 2 and cancels those too, without another notice.
            if (++interrupts > 1) {
                // Leave without waiting: a device still writing its flash ends as "unknown".
                fleet.CancelAll();
                return;
            }
            reporter.Stopping(fleet.StopAllButFlashing(), command.flashTimeoutS);
        });
        report.stopReason = RunRollout(fleet, command.parallel, {command.waves, command.maxFailed}, places,
                                       results, reporter);
        end.signal = watcher.Signal();
    }
    report.results = WithRunResults(std::move(decided.all), results);
    report.interrupted = end.signal != 0;
    end.logLost = log.Lost();
    return end;
}

// The summary, the lines for the morning and the report file (--report). False when the
// report could not be written.
bool WriteReports(const CliCommand& command, const RunReport& report, RunListeners& listeners) {
    listeners.Reporter().Summary(report.results, report.interrupted);
    if (!command.json) {
        WriteOutput(stdout, MorningText(report));
    }
    if (command.reportPath.empty()) {
        return true;
    }
    // A timeline is drawn only if RunListeners made it the outermost listener, which it does for
    // an HTML report path; another path gets Markdown.
    const std::string page = listeners.DrawsTimeline()
                                 ? HtmlPage(report, listeners.Timeline(), RunSettings(command, report.images))
                                 : MorningMarkdown(report);
    // A failure comes after the summary, so it is told as a notice and returned to count as lost
    // output.
    if (const platform::FileWriteResult written = platform::ReplaceFile(command.reportPath, page); !written) {
        listeners.Reporter().Notice("cannot write the report " + command.reportPath + ": " + written.reason);
        return false;
    }
    return true;
}

}  // namespace

int RunUpdate(const CliCommand& command, const FwSettings& settings) {
    // The steady clock measures the duration, unmoved by changes of the system time; the UTC time
    // only dates the report.
    const auto started = std::chrono::steady_clock::now();
    RunReport report;
    report.started = UtcTimeNow();
    const std::vector<NamedPath> outputs = UpdateOutputs(command);
    if (const std::string refusal = CheckOutputs(command, outputs); !refusal.empty()) {
        return Refuse(refusal);
    }
    StateFile state;
    UpdateDecision decided = DecideUpdate(command, outputs, state);
    // Tested ahead of the refusal, because a cancelled decision is not complete and the exit code
    // must name the signal.
    if (decided.signal != 0) {
        return kExitSignalBase + decided.signal;
    }
    if (!decided.plan.refusal.empty()) {
        return Refuse(decided.plan.refusal);
    }
    // Copied now, since RunJobs takes the decision by move.
    report.images = decided.plan.images;
    report.release = decided.release;
    RunListeners listeners(command, state, decided, started);
    Announce(command, decided, state, listeners);
    const RunEnd end = RunJobs(command, settings, std::move(decided), listeners, report);
    // Counted from the entry, so the checks and the decision are included and the writing of the
    // reports is not.
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool reported = WriteReports(command, report, listeners);
    const bool lost = end.logLost || listeners.Lost() || !reported;
    const int code = UpdateExitCode(report.results, end.signal, lost);
    // Only a plain failure turns into the rollout code; after a signal the signal's code stays,
    // even with a stop reason set.
    return code == kExitFailed && !report.stopReason.empty() ? kExitRolloutStopped : code;
}

int UpdateExitCode(const std::vector<DeviceResult>& results, int signal_number, bool log_lost) {
    if (signal_number != 0) {
        return kExitSignalBase + signal_number;
    }
    // A skipped device counts as success. One failed device together with a lost log gives
    // kExitFailed; with no results at all, only the lost log matters.
    for (const DeviceResult& result : results) {
        if (result.outcome != DeviceOutcome::kOk && result.outcome != DeviceOutcome::kSkipped) {
            return kExitFailed;
        }
    }
    return log_lost ? kExitLogNotWritten : kExitOk;
}

FwSettings JobSettings(const CliCommand& command) {
    FwSettings settings;
    settings.flash_timeout_ms = command.flashTimeoutS * kMsPerSecond;
    return settings;
}
