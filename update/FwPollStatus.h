#pragma once

#include <cstdint>

namespace CUECP {
class MessageHandler;
}
class FwThread;

// What PollStatus tells the job.
constexpr int32_t kPollContinue = 0;   // a record without error, flashing not completed
constexpr int32_t kPollFailed = 1;     // reads failed, the device reports an error, or cancelled
constexpr int32_t kPollCompleted = 2;  // the device reports flashing completed

// Reads the device's status record once (up to four attempts), adds one progress text or the
// error lines to the thread's messages, and stores lastResult and deviceError.
int32_t PollStatus(CUECP::MessageHandler& handler, FwThread& thread, uint32_t image_id);
