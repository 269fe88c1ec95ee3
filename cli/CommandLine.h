#pragma once

#include <QStringList>

#include <string>

#include "cli/CliCommand.h"

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

struct CommandLine {
    enum class Outcome { kRun, kHelp, kError };

    Outcome outcome = Outcome::kError;
    CliCommand command;
    std::string message;  // kHelp: the help or version text; kError: what is wrong
};

// Reads the arguments (the program's name first). Hosts files are read here; image files
// are checked later, by the update's own pass.
CommandLine ParseCommandLine(const QStringList& arguments);
