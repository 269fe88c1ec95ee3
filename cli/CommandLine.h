#pragma once

#include <QStringList>

#include <string>

#include "cli/CliCommand.h"
#include "update/FwSettings.h"

// Exit codes. A failed device outranks a lost log line; a cancelling signal outranks both.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLogNotWritten = 3;   // every device succeeded, but a log line was not written
constexpr int kExitRolloutStopped = 4;  // --max-failed crossed: devices were left not started
// Cancelled by a signal: 128 + its number, as a shell reports it (129 SIGHUP, 130 SIGINT,
// 143 SIGTERM).
constexpr int kExitSignalBase = 128;

struct CommandLine {
    enum class Outcome { kRun, kHelp, kError };

    Outcome outcome = Outcome::kError;
    CliCommand command;
    std::string message;  // kHelp: the help or version text; kError: what is wrong and where to look
    std::string help;     // where to look after a mistake: "zel-fwupdate update --help"
};

// Reads the arguments (the program's name first). Hosts files are read here; image files
// are checked later, by the update's own pass.
CommandLine ParseCommandLine(const QStringList& arguments);

// The update jobs' settings the command asks for: the defaults with its flash bound.
FwSettings JobSettings(const CliCommand& command);
