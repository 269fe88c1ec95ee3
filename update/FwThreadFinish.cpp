#include "update/FwThread.h"

#include <algorithm>
#include <array>
#include <string>

#include "io/MsTimer.h"
#include "uecp/core/BigEndian.h"
#include "update/FwDataChannel.h"
#include "update/FwDeviceItems.h"
#include "update/FwPollStatus.h"
#include "update/MyMessageHandler.h"

// The end of a job's upload: the finish guard, the finish item and the wait for the flash.

namespace {

constexpr int32_t kFinishItemBytes = 4;
constexpr int32_t kMsPerSecond = 1000;

// "flashing not completed within 900 s" (or "... 50 ms" for a bound below whole seconds).
std::string FlashTimeoutText(int32_t timeout_ms) {
    const bool seconds = timeout_ms % kMsPerSecond == 0;
    return "flashing not completed within " +
           std::to_string(seconds ? timeout_ms / kMsPerSecond : timeout_ms) + (seconds ? " s" : " ms");
}

}  // namespace

bool FwThread::FinishAndWait(MyMessageHandler& handler, const FwImageInfo& info, uint32_t image_bytes) {
    Pause(settings.last_chunk_pause_ms);
    const int32_t status = AwaitWholeImage(handler, info, image_bytes);
    if (status == kPollFailed) {
        return false;
    }
    SetPhase(FwPhase::kFinishing);
    std::array<uint8_t, kFinishItemBytes> finish{};
    Uecp::StoreBe32(finish.data(), info.imageId);
    if (!CheckResult(WriteDataItem(handler, DATA_ID_FW_FINISH, finish.data(), kFinishItemBytes))) {
        return false;
    }
    return WaitForFlashing(handler, info, status);
}

int32_t FwThread::AwaitWholeImage(MyMessageHandler& handler, const FwImageInfo& info, uint32_t image_bytes) {
    // The finish item makes the device flash what it holds: only ever the whole image. A device
    // may count the last chunk a moment after acknowledging it (device-fields:
    // status.count-moment), so a record that still lacks bytes is read again until the read
    // time-out has passed.
    const MsTimer waited;
    for (;;) {
        const int32_t status = PollStatus(handler, *this, info.imageId);
        if (status == kPollFailed || IsTerminateRequested()) {
            return kPollFailed;
        }
        const FwFinishStep step = DecideFinish(progress.status, image_bytes);
        if (step == FwFinishStep::kFinish) {
            return status;
        }
        const int32_t left_ms = waited.Remaining(settings.read_timeout_ms);
        if (step == FwFinishStep::kRefuse || left_ms == 0) {
            if (step == FwFinishStep::kReadAgain) {
                handler.NoteTimeoutWaited();  // still short of the image at the read time-out
            }
            AddMessage(IncompleteImageText(progress.status, image_bytes));
            Stop(FwStopCause::kIncompleteImage);
            return kPollFailed;
        }
        // The last read falls on the bound itself.
        Pause(std::min(settings.last_chunk_pause_ms, left_ms));
    }
}

bool FwThread::WaitForFlashing(MyMessageHandler& handler, const FwImageInfo& info, int32_t status) {
    // A device that had completed before the finish item skips the wait. Which states it passes
    // on the way, and how long each lasts, are its own (device-fields: status.state-path): only
    // the flash bound ends the wait.
    SetPhase(FwPhase::kFlashing);
    const MsTimer waited;
    while (status == kPollContinue) {
        status = PollStatus(handler, *this, info.imageId);
        if (IsTerminateRequested()) {
            return false;
        }
        if (status != kPollContinue) {
            break;
        }
        int32_t pause_ms = settings.flash_poll_pause_ms;
        if (settings.flash_timeout_ms > 0) {
            const int32_t left_ms = waited.Remaining(settings.flash_timeout_ms);
            if (left_ms == 0) {
                AddMessage(FlashTimeoutText(settings.flash_timeout_ms));
                return Stop(FwStopCause::kFlashTimeLimit);
            }
            // The last poll falls on the bound itself.
            pause_ms = std::min(pause_ms, left_ms);
        }
        Pause(pause_ms);
    }
    return status == kPollCompleted;
}
