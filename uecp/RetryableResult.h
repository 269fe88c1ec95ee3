#pragma once

#include "uecp/core/ResultCode.h"

// The failures that a repetition of the request may cure.
inline bool IsTimeoutClass(ResultCode result) {
    return result == Result::kReadTimeout || result == Result::kNoAck || result == Result::kNoAnswer;
}
