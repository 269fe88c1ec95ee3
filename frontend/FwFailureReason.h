#pragma once

#include <string>
#include <string_view>

#include "update/FwOutcome.h"

// The plain-language reason of a job that stopped short of success, in the language given
// ("de" or "en"; anything else counts as "en"), e.g. "the connection to the device could not
// be made: connection refused by 10.0.0.5:6666 (while connecting)". It stands beside the
// job's progress texts and log line, never instead of them. Empty for a job that succeeded.
// Any thread.
std::string FailureReason(const FwJobOutcome& outcome, std::string_view language);
