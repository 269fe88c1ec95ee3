#pragma once

#include <QString>

#include <vector>

#include "cli/request/CliCommand.h"

// An option as one command takes it: its own wording where the option's general one would
// not fit that command.
struct OptionUse {
    const char* name;
    const char* text = nullptr;
};

// One command: its name, what it does, the options it takes, details and examples. Its own
// help (zel-fwupdate COMMAND --help, zel-fwupdate help COMMAND) is made from this row.
struct CommandSpec {
    const char* name;
    CliVerb verb;
    const char* usage;  // after "zel-fwupdate NAME"
    const char* brief;  // its line in the top help
    const char* summary;
    std::vector<OptionUse> options;
    const char* details;  // empty or paragraphs after the options
    const char* examples;
};

// Every command, in the order the top help lists them.
const std::vector<CommandSpec>& Commands();

// The command of that name, or null.
const CommandSpec* FindCommand(const QString& name);
