#pragma once

#include <string>

#include "cli/output/UpdateReporter.h"

// "wave 2 of 4: devices 2 to 4 of 40"
std::string WaveStartLine(const WaveReport& wave);
// "wave 2 of 4 ended: 3 updated, 1 failed so far (limit 2)"
std::string WaveEndLine(const WaveReport& wave);
// "HOST:PORT: attempt 2 of 4 after 5 s (the one before: connection refused by HOST:PORT)";
// empty for a first attempt, which needs no line of its own.
std::string AttemptLine(const AttemptReport& attempt);
