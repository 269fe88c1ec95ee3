#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "_zel/zel_Object/ZelTrace.h"
#include "cli/ArgumentText.h"
#include "cli/CatalogListing.h"
#include "cli/CommandLine.h"
#include "cli/DeviceCommands.h"
#include "cli/FleetLimits.h"
#include "cli/InterruptWatcher.h"
#include "cli/InventoryText.h"
#include "cli/ManifestRun.h"
#include "cli/OutputPaths.h"
#include "cli/StandardStreams.h"
#include "cli/UpdateCommand.h"
#include "cli/UpdateReporter.h"
#include "frontend/ProcessTrace.h"
#include "uecp/UECPMessageHandler.h"

namespace {

// One line, in the program's own style: "zel-fwupdate: unknown option -V; see zel-fwupdate --help".
int Usage(const std::string& message, const std::string& help) {
    const bool hinted = message.find(" --help") != std::string::npos;
    std::fprintf(stderr, "zel-fwupdate: %s%s\n", message.c_str(), hinted ? "" : ("; see " + help).c_str());
    return kExitUsage;
}

int RunFunctions(const CliCommand& command, const std::string& help) {
    std::string text;
    if (command.xmlFunction.empty()) {
        text = ListFunctions();
    } else if (!FunctionXml(command.xmlFunction, text)) {
        return Usage(text, help);
    }
    WriteOutput(stdout, text);
    return kExitOk;
}

// Exit 0 when every device was read, 1 when any was not.
int RunInventory(const CliCommand& command) {
    if (const std::string refusal = FleetLimitRefusal(command.parallel, command.devices.size(), "reading");
        !refusal.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", refusal.c_str());
        return kExitUsage;
    }
    std::vector<InventoryEntry> entries;
    if (command.serialDevice.empty()) {
        entries = ReadInventory(command.devices, command.parallel);
    } else {
        const SerialLine line = SerialLineOf(command);
        if (const std::string refusal = CheckSerialLine(line); !refusal.empty()) {
            return Usage(refusal, "zel-fwupdate info --help");
        }
        entries = {ReadSerialEntry(line)};
    }
    const InventoryStyle style = command.json  ? InventoryStyle::kJson
                                 : command.csv ? InventoryStyle::kCsv
                                               : InventoryStyle::kTable;
    WriteOutput(stdout, InventoryText(entries, style));
    for (const InventoryEntry& entry : entries) {
        if (!entry.reading.Read()) {
            return kExitFailed;
        }
    }
    return kExitOk;
}

int RunOnDevice(const CliCommand& command, const std::string& help) {
    const CommandOutput output = RunDeviceCommand(command);
    WriteOutput(stdout, output.out);
    if (output.exitCode == kExitUsage) {
        return Usage(output.error, help);
    }
    if (!output.error.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", output.error.c_str());
    }
    return output.exitCode;
}

// Output lost without a reader having gone away (a full disk) is said on standard error and
// ends the program with 3 where it would have ended with 0.
int WithOutputChecked(int exit_code) {
    const std::string failure = OutputFailure();
    if (failure.empty()) {
        return exit_code;
    }
    std::fprintf(stderr, "zel-fwupdate: cannot write the standard output: %s\n", failure.c_str());
    return exit_code == kExitOk ? kExitLogNotWritten : exit_code;
}

int Run(const QStringList& arguments) {
    const CommandLine line = ParseCommandLine(arguments);
    if (line.outcome == CommandLine::Outcome::kHelp) {
        WriteOutput(stdout, line.message);
        return kExitOk;
    }
    if (line.outcome == CommandLine::Outcome::kError) {
        return Usage(line.message, line.help);
    }
    const CliCommand& command = line.command;
    ZelSetTraceEnabled(command.debugTrace);
    std::optional<ProcessTrace> trace;
    if (!command.tracePath.empty()) {
        // The trace never replaces an input or another output, and a FIFO would stall a job.
        const std::vector<NamedPath> outputs = {{"--trace", command.tracePath}};
        if (std::string refusal = FindOutputClash(UpdateInputs(command), outputs); !refusal.empty()) {
            return Usage(refusal, line.help);
        }
        if (std::string refusal = FindUnwritableOutput(outputs); !refusal.empty()) {
            return Usage(refusal, line.help);
        }
        trace.emplace(command.tracePath, command.traceMask, [](const std::string& reason) {
            std::fprintf(stderr, "zel-fwupdate: %s; the run goes on without it\n", reason.c_str());
        });
    }
    switch (command.verb) {
        case CliVerb::kFunctions:
            return RunFunctions(command, line.help);
        case CliVerb::kInfo:
            // --json: the inventory's shape, for one device as for a hosts file.
            return command.inventory || command.json ? RunInventory(command)
                                                     : RunOnDevice(command, line.help);
        case CliVerb::kGet:
        case CliVerb::kSet:
            return RunOnDevice(command, line.help);
        case CliVerb::kPlan:
            return RunPlan(command);
        case CliVerb::kUpdate:
            if (command.dryRun) {
                return RunPlan(command);
            }
            // Before any thread starts, so that only the update's watcher sees them. The
            // other commands keep the default: a signal ends them at once.
            InterruptWatcher::BlockInterrupts();
            return RunUpdate(command, JobSettings(command));
    }
    return kExitUsage;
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
