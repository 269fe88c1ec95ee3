#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <string>

#include "_zel/zel_Object/ZelTrace.h"
#include "cli/CatalogListing.h"
#include "cli/CommandLine.h"
#include "cli/DeviceCommands.h"
#include "cli/FleetLimits.h"
#include "cli/InterruptWatcher.h"
#include "cli/InventoryText.h"
#include "cli/ManifestRun.h"
#include "cli/UpdateCommand.h"

namespace {

// One line, in the program's own style: "zel-fwupdate: unknown option -V; see zel-fwupdate --help".
int Usage(const std::string& message, const std::string& help = "zel-fwupdate --help") {
    const bool hinted = message.find(" --help") != std::string::npos;
    std::fprintf(stderr, "zel-fwupdate: %s%s\n", message.c_str(), hinted ? "" : ("; see " + help).c_str());
    return kExitUsage;
}

int RunFunctions(const CliCommand& command) {
    std::string text;
    if (command.xmlFunction.empty()) {
        text = ListFunctions();
    } else if (!FunctionXml(command.xmlFunction, text)) {
        return Usage(text);
    }
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

// Exit 0 when every device was read, 1 when any was not.
int RunInventory(const CliCommand& command) {
    if (const std::string refusal = FleetLimitRefusal(command.parallel, command.devices.size(), "reading");
        !refusal.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", refusal.c_str());
        return kExitUsage;
    }
    const std::vector<InventoryEntry> entries = ReadInventory(command.devices, command.parallel);
    const InventoryStyle style = command.json  ? InventoryStyle::kJson
                                 : command.csv ? InventoryStyle::kCsv
                                               : InventoryStyle::kTable;
    std::fputs(InventoryText(entries, style).c_str(), stdout);
    for (const InventoryEntry& entry : entries) {
        if (!entry.reading.Read()) {
            return kExitFailed;
        }
    }
    return kExitOk;
}

int RunOnDevice(const CliCommand& command) {
    const CommandOutput output = RunDeviceCommand(command);
    std::fputs(output.out.c_str(), stdout);
    if (output.exitCode == kExitUsage) {
        return Usage(output.error);
    }
    if (!output.error.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", output.error.c_str());
    }
    return output.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (| head -1) ends the output, not the jobs: writes then fail
    // with EPIPE and the reports stop writing.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLine line = ParseCommandLine(arguments);
    if (line.outcome == CommandLine::Outcome::kHelp) {
        std::fputs(line.message.c_str(), stdout);
        return kExitOk;
    }
    if (line.outcome == CommandLine::Outcome::kError) {
        return Usage(line.message, line.help);
    }
    const CliCommand& command = line.command;
    ZelSetTraceEnabled(command.trace);
    switch (command.verb) {
        case CliVerb::kFunctions:
            return RunFunctions(command);
        case CliVerb::kInfo:
            // --json: the inventory's shape, for one device as for a hosts file.
            return command.inventory || command.json ? RunInventory(command) : RunOnDevice(command);
        case CliVerb::kGet:
        case CliVerb::kSet:
            return RunOnDevice(command);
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
