/*
 * Chains the listeners of one run so that an event enters at the outermost and passes inward to
 * the terminal. The command's options pick the terminal's style and decide which listener is the
 * outermost.
 */
#include "cli/commands/RunListeners.h"

#include <unistd.h>

#include "cli/records/HtmlReport.h"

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

// Members are built in the header's declaration order, so each listener is handed one that already
// exists.
RunListeners::RunListeners(const CliCommand& command, StateFile& state, const UpdateDecision& decided,
                           std::chrono::steady_clock::time_point started)
    : terminal_(MakeReporter(StyleOf(command))),
      recorder_(*terminal_, state),
      timeline_(command.statePath.empty() ? *terminal_ : static_cast<UpdateReporter&>(recorder_), started),
      reporter_(command.statePath.empty() ? terminal_.get() : &recorder_) {
    recorder_.SetSerialNumbers(decided.serialNumbers);
    if (WantsHtml(command.reportPath)) {
        timeline_.SetReadings(decided.readings);
        reporter_ = &timeline_;
    }
}
