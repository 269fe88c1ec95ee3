#pragma once

#include <QStringList>

#include <string>

#include "cli/request/CliCommand.h"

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
