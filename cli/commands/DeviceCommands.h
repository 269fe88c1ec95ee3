#pragma once

#include <string>

#include "cli/request/CliCommand.h"

// What a command printed and how it ended.
struct CommandOutput {
    int exitCode = 0;
    std::string out;    // the answer, for standard output
    std::string error;  // the problem, for standard error
};

// info, get or set against the command's one device. Bad input (an unknown function or
// parameter, a refused value, a bad port) is refused before anything is sent.
CommandOutput RunDeviceCommand(const CliCommand& command);
