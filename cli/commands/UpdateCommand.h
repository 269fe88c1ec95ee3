#pragma once

#include <vector>

#include "cli/output/UpdateReporter.h"
#include "cli/request/CliCommand.h"
#include "update/FwSettings.h"

// The update command from the checking pass to the summary, with the exit code of
// ExitCodes.h. SIGINT, SIGTERM and SIGHUP must be blocked in every thread before the call.
int RunUpdate(const CliCommand& command, const FwSettings& settings = FwSettings());

// How the run ends: the signal that cancelled it (0: none) first, then a failed device, then
// a lost log line.
int UpdateExitCode(const std::vector<DeviceResult>& results, int signal_number, bool log_lost);

// The update jobs' settings the command asks for: the defaults with its flash bound.
FwSettings JobSettings(const CliCommand& command);
