#pragma once

#include <string>

#include "cli/request/CliCommand.h"

// One line on standard error, in the program's own style ("zel-fwupdate: unknown option -V;
// see zel-fwupdate --help"), and the exit code of bad usage.
int Usage(const std::string& message, const std::string& help);

// Runs the command, its field trace (--trace) around it; help names the command's help for
// a refusal. The exit code of ExitCodes.h.
int RunCommand(const CliCommand& command, const std::string& help);

// Output lost without a reader having gone away (a full disk) is said on standard error and
// ends the program with 3 where it would have ended with 0.
int WithOutputChecked(int exit_code);
