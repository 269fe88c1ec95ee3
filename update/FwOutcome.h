#pragma once

#include <cstdint>
#include <string>

#include "io/LinkFailure.h"
#include "uecp/core/ResultCode.h"
#include "update/FwObserver.h"
#include "update/FwStatus.h"

// What made a job stop short of success.
enum class FwStopCause {
    kNone,              // the job succeeded
    kCancelled,         // the operator (or a signal) ended it
    kFlashInterrupted,  // cancelled while the device wrote its flash: the outcome is not known
    kFileUnreadable,
    kImageTooLarge,
    kUnknownSlot,
    kIoError,          // a device operation failed: see result and link
    kDeviceError,      // the status record carried an error number
    kIncompleteImage,  // the device did not hold the whole image: no finish item went out
    kFlashTimeLimit,   // the device did not complete flashing within the limit
    kNotCompleted,     // flashing ended in a state other than completed
    kOtherDevice,      // another serial number than the expected one: nothing was sent
};

// How a job ended, for the reasons front ends show beside the job's own texts.
struct FwJobOutcome {
    FwStopCause cause = FwStopCause::kNone;
    FwPhase phase = FwPhase::kLoading;  // the phase the job was in when it stopped
    ResultCode result = Result::kOk;    // of the last device operation
    int32_t deviceError = 0;
    LinkFailure link;              // what the transport saw: refused, name not found, reset, ...
    int64_t heldBytes = 0;         // kIncompleteImage: what the device holds of imageBytes
    int64_t deviceTotalBytes = 0;  // kIncompleteImage: the image size the device expects
    int64_t imageBytes = 0;
    int32_t flashLimitSeconds = 0;  // kFlashTimeLimit
    bool hasStatus = false;         // lastStatus holds the device's latest record
    FwStatus lastStatus;
    uint32_t imageId = 0;
    // The device's answer to the serial number request, without the record's placeholder;
    // empty when it gave none.
    std::string serialNo;
    // Waits on the device that ran out their time-out (the handler's, and the finish guard's);
    // a device that keeps to the protocol costs none.
    int32_t timeoutsWaited = 0;
};
