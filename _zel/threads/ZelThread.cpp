/*
 * Runs a subclass's Run on its own thread and controls its start and end. Create makes the events,
 * launches ThreadMain, waits for the started event and then registers the object. Destroy requests
 * a stop, waits for the finished event, joins, and only then frees the events and leaves the
 * registry. access_mutex_ covers starting and stopping, and the registry lock is taken only after
 * it has been released.
 */
#include "_zel/threads/ZelThread.h"

#include <system_error>

#include "_zel/threads/ZelThreadList.h"
#include "_zel/zel_Object/ZelResult.h"
#include "_zel/zel_Object/ZelTrace.h"

namespace {
constexpr const char* kModule = "_zel/threads/zel_Thread";
}  // namespace

ZelThread::ZelThread() {
    // Must happen before any Create or Destroy, because a ZelMutex without its lock lets every
    // caller through.
    access_mutex_.Create("ZelThread::AccesMutex");
    SetName("ZelThread");
}

ZelThread::~ZelThread() {
    ZelThread::Destroy();
}

ZelObjectType ZelThread::GetType() const {
    return ZelType::kThread;
}

int ZelThread::CreateEvents() {
    // The group refuses Create while it is created, so old events go first. DestroyEvents locks
    // event_pointers_ itself, and that mutex is not recursive, so the guard below may only be
    // taken afterwards.
    DestroyEvents();
    const int result = events_.Create("ZelThreadEvents", this);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    std::lock_guard<std::mutex> guard(event_pointers_);
    started_event_ = events_.AddEvent("ZelThreadStartedEvent");
    if (started_event_ == nullptr) {
        return ZelResult::kAddEventFailed;
    }
    termination_event_ = events_.AddEvent("ZelThreadTerminationEvent");
    if (termination_event_ == nullptr) {
        return ZelResult::kAddEventFailed;
    }
    finished_event_ = events_.AddEvent("ZelThreadFinshedEvent");
    if (finished_event_ == nullptr) {
        return ZelResult::kAddEventFailed;
    }
    return ZelResult::kOk;
}

int ZelThread::DestroyEvents() {
    std::lock_guard<std::mutex> guard(event_pointers_);
    events_.Destroy();
    finished_event_ = nullptr;
    started_event_ = nullptr;
    termination_event_ = nullptr;
    return ZelResult::kOk;
}

int ZelThread::Create(const char* name) {
    access_mutex_.Lock();
    if (IsCreated()) {
        ZelReportError(ZelResult::kWrongState, kModule, __LINE__);
        // The mutex is recursive, so Destroy would get in anyway, but it would then take the
        // registry lock with this one still held.
        access_mutex_.Unlock();
        Destroy();
        return ZelResult::kWrongState;
    }
    ZelObject::Create(name);

    int result = CreateEvents();
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        access_mutex_.Unlock();
        Destroy();
        return result;
    }
    // Cleared before the thread starts; doing it later could wipe out a request made by the new
    // body.
    terminate_requested_.store(false);

    try {
        thread_ = std::thread(&ZelThread::ThreadMain, this);
    } catch (const std::system_error&) {
        access_mutex_.Unlock();
        // No thread exists here, so running_ is false and thread_ is not joinable: Destroy skips
        // both waits and just cleans up.
        Destroy();
        return ZelResult::kThreadRefused;
    }

    // Once this returns, the new thread has stored its id and set running_, so a following Destroy
    // will see a thread to stop.
    result = started_event_->Wait();
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        access_mutex_.Unlock();
        Destroy();
        return result;
    }
    access_mutex_.Unlock();

    stopwatch_.CreateLock();
    {
        std::lock_guard<ZelMutex> registry_lock(GetThreadListMutex());
        // One entry per object: Destroy removes a single entry, so a duplicate would stay behind
        // as a dangling pointer.
        if (GetThreadList().IndexOf(this) < 0) {
            GetThreadList().Add(this);
        }
    }
    stopwatch_.Reset();
    return ZelResult::kOk;
}

void ZelThread::Destroy() {
    // Waiting for the finished event or joining here would never end, since the body would be
    // waiting for itself.
    if (IsBodyThread()) {
        ZelTrace(" Problem: ZelThread::Destroy() -> called in same Thread !\n");
        RequestTermination();
        return;
    }

    access_mutex_.Lock();
    if (running_.load()) {
        Terminate();
        if (finished_event_ != nullptr && finished_event_->GetGroup() != nullptr) {
            // Returns at once if Run has already ended, as the event stays set.
            finished_event_->Wait();
        }
    }
    // The finished event is set just before the thread ends, so the join is still needed: it
    // ensures that ThreadMain no longer touches the events freed below.
    if (thread_.joinable()) {
        thread_.join();
        // A finished thread's id may be reused, and IsBodyThread would then take an unrelated
        // thread for the body.
        thread_id_.store(std::thread::id());
    }
    running_.store(false);
    DestroyEvents();
    ZelObject::Destroy();
    access_mutex_.Unlock();

    std::lock_guard<ZelMutex> registry_lock(GetThreadListMutex());
    const int index = GetThreadList().IndexOf(this);
    // The index is -1 after a Create that failed before registering, or on a repeated Destroy.
    // RemoveAt drops the pointer without deleting the object.
    if (index >= 0) {
        GetThreadList().RemoveAt(index);
    }
}

void ZelThread::Terminate() {
    if (!running_.load()) {
        return;
    }
    ZelTrace("%s %s -> Terminate called\n", GetTypeName(GetType()), GetName());
    RequestTermination();
}

void ZelThread::RequestTermination() {
    // The flag is set before the event, so a body woken by the event already sees the request.
    terminate_requested_.store(true);
    std::lock_guard<std::mutex> guard(event_pointers_);
    if (termination_event_ != nullptr) {
        termination_event_->Set();
    }
}

bool ZelThread::IsBodyThread() const {
    return thread_id_.load() == std::this_thread::get_id();
}

void ZelThread::ThreadMain() {
    thread_id_.store(std::this_thread::get_id());
    // Running before "started": a terminate request from the body itself, or from a thread it
    // hands work to, may come before Create has returned, and must not be lost.
    running_.store(true);
    // The event pointers are read without event_pointers_: they were set before the thread was
    // launched, and Destroy frees the events only after the join.
    started_event_->Set();
    Run();
    finished_event_->Set();
}
