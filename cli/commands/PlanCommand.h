#pragma once

#include "cli/request/CliCommand.h"

// plan, update --dry-run: prints the decisions (table, --csv or --json). Exit 0 when nothing
// is blocked or unreachable, 1 otherwise, 2 for a refused manifest or limit.
int RunPlan(const CliCommand& command);
