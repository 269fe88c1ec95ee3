#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "_zel/threads/ZelThread.h"
#include "io/PollEvent.h"
#include "io/SIO_ConnectionParams.h"
#include "io/TCP_ConnectionParams.h"
#include "tools/MyCriticalSection.h"
#include "uecp/core/ResultCode.h"
#include "update/FwImageInfo.h"
#include "update/FwJob.h"
#include "update/FwObserver.h"
#include "update/FwOperator.h"
#include "update/FwOutcome.h"
#include "update/FwSettings.h"
#include "update/FwStatus.h"

class MyMessageHandler;

// The worker thread of one update job: loads the image, connects, reads the serial number,
// uploads the image in chunks, has the device flash it and follows its status, then (after
// the last slot of a batch) asks the operator whether to reboot.
//
// A front end sets the job record, its observer, operator and settings, starts the thread
// with Create(kThreadName), drains TakeMessages while it runs, and stops it with Cancel then
// Destroy. The worker shares with other threads only its message list (under lock), the
// job record (read by others after FwThreadState::kEnd) and the termination request.
class FwThread : public ZelThread {
public:
    static constexpr const char* kThreadName = "FwThread";

    FwThread();
    // Cancels a job that still runs and waits for its end before the messages are released.
    ~FwThread() override;

    // Set before Create and left alone while the job runs; each must outlive the run. Without
    // an operator the reboot question counts as answered with Cancel.
    void SetJob(FwJob* job_record) { job = job_record; }
    void SetObserver(FwObserver* observer) { owner = observer; }
    void SetOperator(FwOperator* reboot_operator) { fwOperator = reboot_operator; }
    void SetSettings(const FwSettings& job_settings) { settings = job_settings; }
    const FwSettings& GetSettings() const { return settings; }
    // Before Create: connect over this serial line instead of the record's host and port,
    // with the settings' time-outs. The record still names the device in the log.
    void SetSerialLine(const SIO_ConnectionParams& line);
    // Before Create: read the image from this file instead of the record's image path, which
    // names it as the operator sees it (a program-relative "./..." name, say) in the list.
    void SetImageFile(std::string path) { imageFile = std::move(path); }
    // Before Create: upload these bytes instead of reading the record's file, so every device
    // of a fleet gets the image that was checked once. The record still names the file.
    void SetImage(std::shared_ptr<const std::vector<uint8_t>> image_bytes) {
        presetImage = std::move(image_bytes);
    }
    // Before Create: the serial number the device must give, as read when the job was
    // decided; another unit at that address ends the job before anything is sent to it.
    // Empty: any device.
    void SetExpectedSerialNo(std::string serial_no) { expectedSerialNo = std::move(serial_no); }

    // Any thread, once Create has returned: requests termination and ends the current
    // request's waits, a name lookup or connect under way, and the job's pauses, so the job
    // stops within one chunk or one status poll. The job fails with one cancel line; no
    // finish item follows an incomplete image. Returns at once; Destroy waits for the end.
    void Cancel();
    // Every text waiting, oldest first; any thread.
    std::vector<std::string> TakeMessages();
    // How the job ended: the cause, the phase it stopped in, the device's last record. Any
    // thread; final once the job has ended.
    FwJobOutcome GetOutcome() const;

    // The body: the begin notification, UpdateFirmware for the job, the end notification.
    int Run() override;
    // The whole job on the calling thread; true after it set succeeded.
    bool UpdateFirmware(FwJob& job_record);

    // Used by the job's steps on the worker thread.
    void AddMessage(std::string text);
    // "UECP_IO_Error: %s" with the name of lastResult; the cancel line only once per job.
    void ReportIoError();
    // "ZEL-Error : %d" with deviceError.
    void ReportDeviceError();
    ResultCode GetLastResult() const { return lastResult; }
    void SetLastResult(ResultCode result) { lastResult = result; }
    int32_t GetDeviceError() const { return deviceError; }
    void SetDeviceError(int32_t error) { deviceError = error; }
    // Sleeps, or less when the job is cancelled.
    void Pause(int32_t ms);
    // A status record without device error was read.
    void NoteStatus(const FwStatus& status);

private:
    bool RunJob(FwJob& job_record, LinkFailure& link);
    bool RunOnDevice(MyMessageHandler& handler, FwJob& job_record, const std::vector<uint8_t>& image,
                     const FwImageInfo& info);
    bool Connect(MyMessageHandler& handler, const FwJob& job_record);
    void ApplyTimeouts(UECP_IO_ConnectionParams& params) const;
    bool ReadSerialNo(MyMessageHandler& handler, FwJob& job_record);
    bool Upload(MyMessageHandler& handler, const std::vector<uint8_t>& image, const FwImageInfo& info);
    bool FinishAndWait(MyMessageHandler& handler, const FwImageInfo& info, uint32_t image_bytes);
    // Reads the status record until it proves the device holds the image (the poll's result),
    // or kPollFailed once the job ended: a failed read, a cancel, or a record that proves
    // otherwise (at once, or once still missing bytes at the read time-out).
    int32_t AwaitWholeImage(MyMessageHandler& handler, const FwImageInfo& info, uint32_t image_bytes);
    // Polls until the device reports flashing completed, within the settings' bound.
    bool WaitForFlashing(MyMessageHandler& handler, const FwImageInfo& info, int32_t status);
    // Stores the result of a device operation; a failure is reported and ends the job.
    bool CheckResult(ResultCode result);
    void SetPhase(FwPhase phase);
    void NotifyProgress();
    // Makes the handler reachable by Cancel, or unreachable again (null).
    void SetActiveHandler(MyMessageHandler* handler);

    FwObserver* owner = nullptr;
    FwJob* job = nullptr;
    FwOperator* fwOperator = nullptr;
    FwSettings settings;
    ResultCode lastResult = Result::kOk;
    int32_t deviceError = 0;
    // Ends the job with this cause, unless a cancel or a device answer tells more.
    bool Stop(FwStopCause cause);
    FwJobOutcome MakeOutcome(bool succeeded, const LinkFailure& link) const;

    mutable MyCriticalSection lock;  // guards messages and outcome
    std::vector<std::string> messages;
    FwJobOutcome outcome;
    FwStopCause stopCause = FwStopCause::kNone;  // worker only: set where the job refuses to go on
    TCP_ConnectionParams connParams;
    std::unique_ptr<SIO_ConnectionParams> serialLine;         // null: TCP to the record's host
    std::shared_ptr<const std::vector<uint8_t>> presetImage;  // null: read the record's file
    std::string imageFile;                                    // empty: the record's image path
    std::string expectedSerialNo;  // data item 20 as the decision read it (device-fields: item20.text);
                                   // empty: any device
    std::string answeredSerialNo;  // worker only: the device's answer
    FwProgress progress;           // worker only
    bool cancelReported = false;   // worker only
    int32_t timeoutsWaited = 0;    // worker only: of the job's handler
    PollEvent cancelEvent;         // set by Cancel; ends a name lookup or connect under way

    std::mutex handlerLock;  // guards activeHandler against the job dropping it during Cancel
    MyMessageHandler* activeHandler = nullptr;
    std::mutex pauseLock;  // orders Cancel's wake after a pause's look at the request
    std::condition_variable pauseWake;
};
