#pragma once

#include <string>

#include "cli/arguments/CommandTable.h"
#include "cli/arguments/OptionTable.h"

// The top help: what each command does and where to read on; each command's options are in
// its own help.
std::string OverviewText();

// A command's own help (zel-fwupdate COMMAND --help), made from its row of the table.
std::string CommandHelp(const CommandSpec& spec, const Options& o);

// "update, plan, info, ...": the commands for a refusal.
std::string CommandNames();
