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

// The reason a device could not be reached or read, without a job's phase: the result code's
// meaning and what the transport saw, e.g. "the connection to the device could not be made:
// connection refused by 10.0.0.5:6666". Any thread.
std::string LinkFailureReason(ResultCode result, const LinkFailure& link, std::string_view language);
