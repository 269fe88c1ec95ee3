#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include "_zel/zel_Object/ZelTrace.h"
#include "cli/arguments/ArgumentText.h"
#include "cli/arguments/CommandLine.h"
#include "cli/commands/RunCommand.h"
#include "cli/output/StandardStreams.h"
#include "cli/output/UpdateReporter.h"
#include "cli/request/ExitCodes.h"
#include "uecp/UECPMessageHandler.h"

namespace {

int Run(const QStringList& arguments) {
    const CommandLine line = ParseCommandLine(arguments);
    if (line.outcome == CommandLine::Outcome::kHelp) {
        WriteOutput(stdout, line.message);
        return kExitOk;
    }
    if (line.outcome == CommandLine::Outcome::kError) {
        return Usage(line.message, line.help);
    }
    return RunCommand(line.command, line.help);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard output (>&-) would hand its descriptor to
    // the next file opened, and the lines meant for the terminal would go into it.
    OpenMissingStandardStreams();
    // A reader that goes away (| head -1) ends the output, not the jobs: writes then fail
    // with EPIPE and the reports stop writing.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << ArgumentText(argv[i]);
    }
    const int exit_code = WithOutputChecked(Run(arguments));
    // A device that keeps to the protocol costs no wait that runs out: the trace says how many did.
    if (ZelIsTraceEnabled()) {
        std::fprintf(stderr, "zel-fwupdate: read time-outs waited out: %lld\n",
                     static_cast<long long>(UECPMessageHandler::GetProcessTimeoutsWaited()));
    }
    return exit_code;
}
