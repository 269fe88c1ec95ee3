#pragma once

#include <cstdint>

#include "update/FwStatus.h"

// The two notifications of the job's worker: it has begun, it has ended. The numbers are the
// ones the progress window's handler is given.
enum class FwThreadState : int32_t {
    kBegin = 1,
    kEnd = 2,  // the job record's succeeded and serialNo are final
};

// The job's phases, in the order they run.
enum class FwPhase : int32_t {
    kLoading,
    kConnecting,
    kReadingSerialNo,
    kStarting,
    kUploading,
    kFinishing,
    kFlashing,  // waiting for the device to report flashing completed
    kDone,
    kFailed,
};

// Where the job stands, for front ends that draw their own progress.
struct FwProgress {
    FwPhase phase = FwPhase::kLoading;
    uint32_t bytesSent = 0;   // image bytes the device has accepted
    uint32_t totalBytes = 0;  // size of the image file
    bool hasStatus = false;   // whether status holds a record read without device error
    FwStatus status;          // the latest such record
};

// What the job tells its front end (the progress window, the command line). Every call comes
// on the job's worker thread and must return soon: post, never wait for the thread that
// owns the job, which may be waiting in FwThread::Destroy. The texts themselves stay in the
// job's locked message list (FwThread::TakeMessages).
class FwObserver {
public:
    virtual ~FwObserver() = default;

    virtual void OnThreadState(FwThreadState state) = 0;
    // A text was appended to the message list; a window that drains it on a timer ignores it.
    virtual void OnMessageAdded() {}
    // The phase changed, a chunk was accepted, or a status record was read.
    virtual void OnProgress(const FwProgress& /*progress*/) {}
};
