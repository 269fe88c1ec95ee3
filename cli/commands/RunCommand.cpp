/*
 * Takes a parsed command to the code that carries it out and turns the outcome into the process's
 * exit code. RunCommand sets up tracing and then calls RunVerb, which picks the handler by verb.
 * Answers go to standard output through WriteOutput and problems to standard error, with Usage as
 * the shared way out for bad input. WithOutputChecked adjusts an exit code when standard output
 * could not be written, so it belongs after the command has run.
 */
#include "cli/commands/RunCommand.h"

#include <cstdio>
#include <optional>

#include "_zel/zel_Object/ZelTrace.h"
#include "cli/arguments/CommandLine.h"
#include "cli/commands/DeviceCommands.h"
#include "cli/commands/PlanCommand.h"
#include "cli/commands/UpdateCommand.h"
#include "cli/device/CatalogListing.h"
#include "cli/fleet/FleetLimits.h"
#include "cli/fleet/InterruptWatcher.h"
#include "cli/output/InventoryText.h"
#include "cli/output/UpdateReporter.h"
#include "cli/records/OutputPaths.h"
#include "cli/request/ExitCodes.h"
#include "frontend/ProcessTrace.h"

namespace {

int RunFunctions(const CliCommand& command, const std::string& help) {
    std::string text;
    // The string text has two roles: it holds the answer on success, and when FunctionXml returns
    // false it holds the reason, which is passed on to Usage.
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
    WriteOutput(stdout, InventoryText(entries, InventoryStyleOf(command)));
    // The exit code is settled after printing, so the entries that were read still reach the user
    // when another one failed.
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
    // Usage adds the pointer to the help, which fits bad input only; a failure of the device or
    // link is printed without it below.
    if (output.exitCode == kExitUsage) {
        return Usage(output.error, help);
    }
    if (!output.error.empty()) {
        std::fprintf(stderr, "zel-fwupdate: %s\n", output.error.c_str());
    }
    return output.exitCode;
}

int RunVerb(const CliCommand& command, const std::string& help) {
    switch (command.verb) {
        case CliVerb::kFunctions:
            return RunFunctions(command, help);
        case CliVerb::kInfo:
            // --json: the inventory's shape, for one device as for a hosts file.
            return command.inventory || command.json ? RunInventory(command) : RunOnDevice(command, help);
        case CliVerb::kGet:
        case CliVerb::kSet:
            return RunOnDevice(command, help);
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
    // Reached only when verb holds none of the values above. The switch has no default, which lets
    // a compiler warn when a new verb is not handled.
    return kExitUsage;
}

}  // namespace

int Usage(const std::string& message, const std::string& help) {
    // A message that already names a --help command gets no second hint. Otherwise "bad baud" with
    // the help "zel-fwupdate info --help" ends in "bad baud; see zel-fwupdate info --help". The
    // joined string is a temporary that lives until fprintf has returned, so its c_str() stays
    // valid.
    const bool hinted = message.find(" --help") != std::string::npos;
    std::fprintf(stderr, "zel-fwupdate: %s%s\n", message.c_str(), hinted ? "" : ("; see " + help).c_str());
    return kExitUsage;
}

int RunCommand(const CliCommand& command, const std::string& help) {
    ZelSetTraceEnabled(command.debugTrace);
    // Declared outside the if block so that the trace lives until RunVerb has returned.
    std::optional<ProcessTrace> trace;
    if (!command.tracePath.empty()) {
        // The trace never replaces an input or another output, and a FIFO would stall a job.
        const std::vector<NamedPath> outputs = {{"--trace", command.tracePath}};
        // The clash check goes first, so a path that is also an input is refused before
        // FindUnwritableOutput deals with it.
        if (std::string refusal = FindOutputClash(UpdateInputs(command), outputs); !refusal.empty()) {
            return Usage(refusal, help);
        }
        if (std::string refusal = FindUnwritableOutput(outputs); !refusal.empty()) {
            return Usage(refusal, help);
        }
        trace.emplace(command.tracePath, command.traceMask, [](const std::string& reason) {
            std::fprintf(stderr, "zel-fwupdate: %s; the run goes on without it\n", reason.c_str());
        });
    }
    return RunVerb(command, help);
}

int WithOutputChecked(int exit_code) {
    const std::string failure = OutputFailure();
    if (failure.empty()) {
        return exit_code;
    }
    std::fprintf(stderr, "zel-fwupdate: cannot write the standard output: %s\n", failure.c_str());
    // Only a success is replaced: kExitOk becomes kExitLogNotWritten, while kExitFailed stays,
    // because the earlier problem matters more to the caller.
    return exit_code == kExitOk ? kExitLogNotWritten : exit_code;
}
