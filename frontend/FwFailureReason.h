#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "uecp/core/ResultCode.h"
#include "update/FwObserver.h"
#include "update/FwStatus.h"

// What made a job stop short of success. The job's progress lines and the log line stay
// as they are; this is what a person reads beside them.
enum class FwStopCause {
    kNone,              // the job succeeded
    kCancelled,         // the operator (or a signal) ended it
    kFlashInterrupted,  // left while the device wrote its flash: the outcome is not known
    kFileUnreadable,
    kImageTooLarge,
    kUnknownSlot,
    kIoError,          // a device operation failed: see result and systemError
    kDeviceError,      // the status record carried an error number
    kIncompleteImage,  // the device held fewer bytes than the image has: no finish item
    kFlashTimeLimit,   // the device did not complete flashing within the limit
    kNotCompleted,     // the device ended its flashing in a state other than completed
};

// The operating system's part of a failed connection or exchange.
enum class FwSystemErrorKind {
    kNone,
    kNameNotFound,
    kRefused,
    kUnreachable,
    kTimedOut,
    kReset,
    kClosed,
    kOther
};

struct FwSystemError {
    FwSystemErrorKind kind = FwSystemErrorKind::kNone;
    std::string subject;  // the name or "host:port" it concerns
    std::string text;     // the system's own words, for kOther
};

// Everything a reason is made of, as the job ended.
struct FwJobOutcome {
    FwStopCause cause = FwStopCause::kNone;
    FwPhase phase = FwPhase::kLoading;  // the phase the job was in when it stopped
    ResultCode result = Result::kOk;    // of the last device operation
    int32_t deviceError = 0;
    FwSystemError systemError;
    int64_t heldBytes = 0;  // kIncompleteImage: what the device holds of imageBytes
    int64_t imageBytes = 0;
    int32_t flashLimitSeconds = 0;  // kFlashTimeLimit
    bool hasStatus = false;         // lastStatus holds the device's latest record
    FwStatus lastStatus;
    uint32_t imageId = 0;
};

// The reason in the language given ("de" or "en"; anything else counts as "en"), e.g.
// "the connection to the device could not be made: connection refused by 10.0.0.5:6666
// (while connecting)". Empty for a job that succeeded. Any thread.
std::string FailureReason(const FwJobOutcome& outcome, std::string_view language);
