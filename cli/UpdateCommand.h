#pragma once

#include "cli/CliCommand.h"
#include "update/FwSettings.h"

// The update command from the checking pass to the summary: the exit code (0 every device
// succeeded, 1 one failed, 2 the input was refused, 130 interrupted). SIGINT and SIGTERM
// must be blocked in every thread before the call.
int RunUpdate(const CliCommand& command, const FwSettings& settings = FwSettings());
