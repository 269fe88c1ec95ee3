/*
 * Carries out one slot's firmware update on a worker thread, from loading the image to the
 * device's final state. Run calls UpdateFirmware, which resets the job's state, lets RunJob and
 * RunOnDevice do the steps in order, and then publishes the outcome. A step that fails returns
 * false, and MakeOutcome works out the cause from the terminate request, stopCause, deviceError
 * and lastResult. Other threads may cancel the job, drain its messages or read its outcome; each
 * of these paths has its own lock or event.
 */
#include "update/FwThread.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "io/SerialDevicePath.h"
#include "uecp/core/UecpPort.h"
#include "update/FwChunkHeader.h"
#include "update/FwDataChannel.h"
#include "update/FwDeviceItems.h"
#include "update/FwImageFile.h"
#include "update/FwPollStatus.h"
#include "update/FwSerialNo.h"
#include "update/MyMessageHandler.h"

namespace {

constexpr std::string_view kDefaultHost = "127.0.0.1";
constexpr uint32_t kPortMask = 0xFFFF;
// Fills the job record until the device answers. It stays out of the outcome, which takes its text
// from answeredSerialNo.
constexpr std::string_view kSerialNoPlaceholder = "???.??????";
static_assert(kSerialNoReadBytes == FwJob::kSerialNoChars - 1, "the record's last byte keeps it terminated");
constexpr int32_t kPrePollPauseMs = 1;
constexpr int32_t kMsPerSecond = 1000;

}  // namespace

FwThread::FwThread() : connParams(kDefaultHost, Uecp::kDefaultTcpPort) {
    SetName(kThreadName);
}

FwThread::~FwThread() {
    // Without this, Destroy would have to wait until the job came to its own end.
    Cancel();
    Destroy();
}

void FwThread::Cancel() {
    Terminate();
    // Set after the terminate request: a job that finds the event clear before its connect
    // still sees the request there.
    cancelEvent.Set();
    {
        const std::lock_guard<std::mutex> guard(handlerLock);
        // The call is made under the lock because the handler is a local of RunJob, which must
        // take the same lock to withdraw the pointer before the handler dies.
        if (activeHandler != nullptr) {
            activeHandler->Cancel(true);
        }
    }
    { const std::lock_guard<std::mutex> guard(pauseLock); }
    // A Pause that tested the request just before it was made holds pauseLock until it sleeps.
    // Taking that lock once before notifying keeps the wake-up from falling between its test and
    // its sleep.
    pauseWake.notify_all();
}

std::vector<std::string> FwThread::TakeMessages() {
    const std::lock_guard<MyCriticalSection> guard(lock);
    std::vector<std::string> taken;
    // The swap empties the list under the lock, so each text is handed out once and in the order
    // it was added.
    taken.swap(messages);
    return taken;
}

FwJobOutcome FwThread::GetOutcome() const {
    const std::lock_guard<MyCriticalSection> guard(lock);
    return outcome;
}

// Both notifications come even without a job record. The return value says nothing about success;
// the record and the outcome do.
int FwThread::Run() {
    if (owner != nullptr) {
        owner->OnThreadState(FwThreadState::kBegin);
    }
    if (job != nullptr) {
        UpdateFirmware(*job);
    }
    if (owner != nullptr) {
        owner->OnThreadState(FwThreadState::kEnd);
    }
    return 0;
}

bool FwThread::UpdateFirmware(FwJob& job_record) {
    progress = FwProgress();
    timeoutsWaited = 0;
    cancelReported = false;
    cancelEvent.Reset();
    stopCause = FwStopCause::kNone;
    {
        const std::lock_guard<MyCriticalSection> guard(lock);
        outcome = FwJobOutcome();
    }
    LinkFailure link;
    const bool succeeded = RunJob(job_record, link);
    // Whichever step noticed the cancel, the job says so in one line, and its outcome names
    // the code of that line.
    if (!succeeded && IsTerminateRequested()) {
        lastResult = Result::kCancelledByUser;
        ReportIoError();
    }
    // Built before SetPhase replaces the phase, so the outcome names the phase the job stopped in.
    // It is also stored before the last phase is announced, so an observer told of kDone or
    // kFailed can already read it.
    const FwJobOutcome ended = MakeOutcome(succeeded, link);
    {
        const std::lock_guard<MyCriticalSection> guard(lock);
        outcome = ended;
    }
    SetPhase(succeeded ? FwPhase::kDone : FwPhase::kFailed);
    return succeeded;
}

FwJobOutcome FwThread::MakeOutcome(bool succeeded, const LinkFailure& link) const {
    FwJobOutcome ended;
    ended.phase = progress.phase;
    ended.result = lastResult;
    ended.deviceError = deviceError;
    ended.link = link;
    ended.imageBytes = progress.totalBytes;
    ended.timeoutsWaited = timeoutsWaited;
    ended.hasStatus = progress.hasStatus;
    ended.lastStatus = progress.status;
    // Both sizes are 0 when no status record was read; hasStatus tells that apart from a device
    // reporting 0.
    ended.heldBytes = progress.status.receivedSize;
    ended.deviceTotalBytes = progress.status.totalSize;
    // Whole seconds, rounded down: 90500 ms gives 90, and 0 still means no limit.
    ended.flashLimitSeconds = settings.flash_timeout_ms / kMsPerSecond;
    const FwImageInfo* info = job != nullptr ? FindImageInfo(job->slot) : nullptr;
    ended.imageId = info != nullptr ? info->imageId : 0;
    ended.serialNo = answeredSerialNo;
    // The order decides when several reasons apply. A cancel outranks a cause named through Stop,
    // which outranks a device error number, which outranks a failed operation. A record read well
    // but carrying error 7 has lastResult kOk and therefore ends as kDeviceError.
    if (succeeded) {
        ended.cause = FwStopCause::kNone;
    } else if (IsTerminateRequested()) {
        // The device goes on writing what it has: whether that ends well is not known.
        ended.cause =
            progress.phase == FwPhase::kFlashing ? FwStopCause::kFlashInterrupted : FwStopCause::kCancelled;
    } else if (stopCause != FwStopCause::kNone) {
        ended.cause = stopCause;
    } else if (deviceError != 0) {
        ended.cause = FwStopCause::kDeviceError;
    } else if (lastResult != Result::kOk) {
        ended.cause = FwStopCause::kIoError;
    } else {
        // Reached when the job failed although no step named a cause, no error number is set and
        // the last operation succeeded.
        ended.cause = FwStopCause::kNotCompleted;
    }
    return ended;
}

// Returns false so that a failing step can name its cause and leave in one statement.
bool FwThread::Stop(FwStopCause cause) {
    stopCause = cause;
    return false;
}

bool FwThread::RunJob(FwJob& job_record, LinkFailure& link) {
    SetPhase(FwPhase::kLoading);
    const std::string path(job_record.ImagePath());
    AddMessage("loading file:\"" + path + "\"");
    std::vector<uint8_t> loaded;
    // A preset image comes first and no file is read then; next comes imageFile, and last the
    // record's path. The messages name the record's path in all three cases.
    if (presetImage == nullptr && !LoadFile(loaded, imageFile.empty() ? path : imageFile)) {
        return Stop(FwStopCause::kFileUnreadable);
    }
    const std::vector<uint8_t>& image = presetImage != nullptr ? *presetImage : loaded;
    const FwImageInfo* info = FindImageInfo(job_record.slot);
    if (info == nullptr) {
        return Stop(FwStopCause::kUnknownSlot);
    }
    if (!FitsSlot(*info, image.size())) {
        AddMessage(ImageTooLargeText(*info, path, image.size()));
        return Stop(FwStopCause::kImageTooLarge);
    }
    // The cast loses nothing, since FitsSlot has already held the size to the slot's 32-bit bound.
    progress.totalBytes = static_cast<uint32_t>(image.size());

    MyMessageHandler handler;
    handler.SetAbortEvent(&cancelEvent);
    SetActiveHandler(&handler);
    const bool succeeded = RunOnDevice(handler, job_record, image, *info);
    timeoutsWaited = handler.GetTimeoutsWaited();
    SetActiveHandler(nullptr);
    // Joins the receive thread before the handler's destruction begins, so that thread never
    // calls into a half-destroyed handler (a dropped connection is reported from there).
    handler.Close(true);
    if (!succeeded) {
        // Fetched after Close, when the receive thread that reports a dropped connection has
        // ended. A successful job leaves the link failure empty.
        link = handler.GetLinkFailure();
    }
    return succeeded;
}

bool FwThread::RunOnDevice(MyMessageHandler& handler, FwJob& job_record, const std::vector<uint8_t>& image,
                           const FwImageInfo& info) {
    // A cancel before the handler became reachable left only the terminate request.
    if (IsTerminateRequested()) {
        // No cause is set here: UpdateFirmware adds the cancel line and MakeOutcome derives the
        // cause from the terminate request.
        return false;
    }
    if (!Connect(handler, job_record) || !ReadSerialNo(handler, job_record)) {
        return false;
    }
    // Like with like: the decision read data item 20 the same way (device-fields: item20.text).
    if (!expectedSerialNo.empty() && answeredSerialNo != expectedSerialNo) {
        // This comes before the start item, so a different device is only asked for its number. An
        // empty expected number accepts any device.
        return Stop(FwStopCause::kOtherDevice);
    }
    SetPhase(FwPhase::kStarting);
    if (!CheckResult(WriteDataItem(handler, DATA_ID_FW_START, nullptr, 0))) {
        return false;
    }
    handler.SetAckDefault(true);
    // Only kPollFailed stops the job here; a record that already says completed lets the upload go
    // ahead.
    if (PollStatus(handler, *this, info.imageId) == kPollFailed) {
        return false;
    }
    if (!Upload(handler, image, info) || !FinishAndWait(handler, info, static_cast<uint32_t>(image.size()))) {
        return false;
    }

    // Set before the question, so the update counts as successful whatever the operator answers.
    // The worker waits for that answer, and kEnd follows only afterwards.
    job_record.succeeded = 1;
    if (job_record.isLastSlot != 0 && fwOperator != nullptr && fwOperator->ConfirmReboot(kRebootQuestion)) {
        // The device goes away; its answer does not matter (device-fields: reboot.ack).
        PostRebootMessage(handler);
    }
    return true;
}

// Once a line is set, Connect uses it and leaves the record's host and port aside.
void FwThread::SetSerialLine(const SIO_ConnectionParams& line) {
    serialLine = std::make_unique<SIO_ConnectionParams>(line.port, line.dcb.baud_rate);
    serialLine->CopyFrom(line);
}

bool FwThread::Connect(MyMessageHandler& handler, const FwJob& job_record) {
    SetPhase(FwPhase::kConnecting);
    if (serialLine != nullptr) {
        AddMessage("connecting to:\"" + SerialDevicePath(serialLine->port) + "\"");
        ApplyTimeouts(*serialLine);
        handler.SetSerialParams(*serialLine);
    } else {
        AddMessage("connecting to:\"" + std::string(job_record.Host()) + ":" +
                   std::to_string(job_record.port) + "\"");
        ApplyTimeouts(connParams);
        connParams.SetHost(job_record.Host());
        // Keeps the low 16 bits: 65535 passes unchanged, while 65616 would become 80.
        connParams.port = static_cast<uint16_t>(static_cast<uint32_t>(job_record.port) & kPortMask);
        handler.SetTcpParams(connParams);
    }
    return CheckResult(handler.Open());
}

// Replaces the time-outs the parameters came with, including those of a line given to
// SetSerialLine.
void FwThread::ApplyTimeouts(UECP_IO_ConnectionParams& params) const {
    params.read_timeout = settings.read_timeout_ms;
    params.send_timeout = settings.send_timeout_ms;
    params.connect_timeout = settings.connect_timeout_ms;
}

bool FwThread::ReadSerialNo(MyMessageHandler& handler, FwJob& job_record) {
    SetPhase(FwPhase::kReadingSerialNo);
    answeredSerialNo.clear();
    // Zeroing all 32 bytes supplies the terminating NUL, as neither the placeholder's copy nor a
    // read of at most 31 bytes reaches the last byte.
    std::memset(job_record.serialNo, 0, sizeof(job_record.serialNo));
    kSerialNoPlaceholder.copy(job_record.serialNo, kSerialNoPlaceholder.size());
    // A shorter answer overwrites only the placeholder's start.
    int32_t count = 0;
    if (!CheckResult(ReadDataItem(handler, DATA_ID_SERIAL_NO, reinterpret_cast<uint8_t*>(job_record.serialNo),
                                  kSerialNoReadBytes, count))) {
        return false;
    }
    answeredSerialNo = SerialNoOfAnswer(job_record.serialNo, count);
    return true;
}

// Sends the image in order, one item per chunk, each a header followed by the bytes. Only the
// offset changes from header to header. An empty image sends nothing and counts as success.
bool FwThread::Upload(MyMessageHandler& handler, const std::vector<uint8_t>& image, const FwImageInfo& info) {
    SetPhase(FwPhase::kUploading);
    FwChunkHeader header;
    header.imageId = info.imageId;
    header.totalSize = static_cast<uint32_t>(image.size());
    header.flashAddress = info.flashAddress;
    std::array<uint8_t, FwChunkHeader::kBytes + FwChunkHeader::kMaxChunkBytes> item{};

    ZelStopWatch since_poll;
    for (size_t offset = 0; offset < image.size();) {
        // Checked before each chunk, so after a cancel no further chunk is started.
        if (IsTerminateRequested()) {
            return false;
        }
        // The last chunk may be shorter: with a maximum of 400, an image of 1000 bytes would go as
        // 400, 400 and 200. The item's length follows the chunk, so bytes left in the buffer from
        // the one before are not sent.
        const auto chunk = std::min<size_t>(image.size() - offset, FwChunkHeader::kMaxChunkBytes);
        header.offset = static_cast<uint32_t>(offset);
        header.Store(item.data());
        std::memcpy(item.data() + FwChunkHeader::kBytes, image.data() + offset, chunk);
        if (!CheckResult(WriteDataItem(handler, DATA_ID_FW_IMAGE, item.data(),
                                       static_cast<int32_t>(chunk) + FwChunkHeader::kBytes))) {
            return false;
        }
        // Counted only after the write succeeded, so a refused chunk does not show as sent.
        progress.bytesSent = static_cast<uint32_t>(offset + chunk);
        NotifyProgress();
        // Polls are spaced by the stopwatch so that they do not slow the transfer.
        if (since_poll.GetTicks() >= settings.upload_poll_interval_ms) {
            Pause(kPrePollPauseMs);
            if (PollStatus(handler, *this, info.imageId) == kPollFailed) {
                return false;
            }
            // Restarted after the poll, so the time a slow poll takes does not count towards the
            // next interval.
            since_poll.Reset();
        }
        offset += chunk;
    }
    return true;
}

bool FwThread::CheckResult(ResultCode result) {
    // Stored even when it is kOk, so a failure that a later operation made good does not decide
    // the outcome.
    lastResult = result;
    if (result != Result::kOk) {
        ReportIoError();
        return false;
    }
    return true;
}

void FwThread::AddMessage(std::string text) {
    {
        const std::lock_guard<MyCriticalSection> guard(lock);
        messages.push_back(std::move(text));
    }
    if (owner != nullptr) {
        // Called after the lock is released, so the observer does not hold up threads that want
        // the messages.
        owner->OnMessageAdded();
    }
}

// Cancelling is reported once per job, other codes each time: four refused status reads in one
// poll add four lines.
void FwThread::ReportIoError() {
    // The request the cancel aborted and the step that noticed it would each say so.
    if (lastResult == Result::kCancelledByUser) {
        if (cancelReported) {
            return;
        }
        cancelReported = true;
    }
    AddMessage(std::string("UECP_IO_Error: ") + ResultCodeName(lastResult));
}

void FwThread::ReportDeviceError() {
    AddMessage("ZEL-Error : " + std::to_string(deviceError));
}

void FwThread::Pause(int32_t ms) {
    std::unique_lock<std::mutex> guard(pauseLock);
    // The predicate makes a cancelled job return at once and keeps a spurious wake-up from
    // shortening the pause.
    pauseWake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return IsTerminateRequested(); });
}

// PollStatus calls this only for a record without an error number, so the last good record
// survives a later failure.
void FwThread::NoteStatus(const FwStatus& status) {
    progress.hasStatus = true;
    progress.status = status;
    NotifyProgress();
}

void FwThread::SetPhase(FwPhase phase) {
    progress.phase = phase;
    NotifyProgress();
}

void FwThread::NotifyProgress() {
    if (owner != nullptr) {
        // The observer gets a reference to the worker's own record, which changes without a lock;
        // one that passes it to another thread must copy it first.
        owner->OnProgress(progress);
    }
}

void FwThread::SetActiveHandler(MyMessageHandler* handler) {
    // A Cancel in progress holds this lock, so withdrawing the handler waits until that call has
    // finished with it.
    const std::lock_guard<std::mutex> guard(handlerLock);
    activeHandler = handler;
}
