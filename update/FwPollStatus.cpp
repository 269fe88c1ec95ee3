#include "update/FwPollStatus.h"

#include <array>

#include "update/FwDataChannel.h"
#include "update/FwDeviceItems.h"
#include "update/FwStatus.h"
#include "update/FwThread.h"

namespace {
constexpr int32_t kReadAttempts = 4;
}  // namespace

int32_t PollStatus(CUECP::MessageHandler& handler, FwThread& thread, uint32_t image_id) {
    std::array<uint8_t, FwStatus::kBytes> record{};
    for (int32_t attempt = 1;; ++attempt) {
        int32_t count = 0;
        const ResultCode result =
            ReadDataItem(handler, DATA_ID_FW_STATUS, record.data(), FwStatus::kBytes, count);
        thread.SetLastResult(result);
        if (result == Result::kOk) {
            break;
        }
        // device-fields: ack.code, timing.read: a refused or unanswered read is read again.
        thread.ReportIoError();
        if (thread.IsTerminateRequested()) {
            thread.SetLastResult(Result::kCancelledByUser);
            thread.ReportIoError();
            return kPollFailed;
        }
        if (attempt == kReadAttempts) {
            return kPollFailed;
        }
        thread.Pause(thread.GetSettings().status_retry_pause_ms);
    }

    const FwStatus status = FwStatus::Decode(record.data());
    thread.SetDeviceError(status.errorCode);
    // device-fields: status.error: any number but 0 is the device's error.
    if (status.errorCode != 0) {
        thread.ReportDeviceError();
        return kPollFailed;
    }
    thread.AddMessage(ProgressText(status, image_id));
    thread.NoteStatus(status);
    // device-fields: status.state: only "completed" ends the flash wait; any other state,
    // named or not, goes on (status.state-path).
    return status.state == FW_STATE_COMPLETED ? kPollCompleted : kPollContinue;
}
