#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "_zel/threads/ZelEventGroup.h"
#include "_zel/threads/ZelMutex.h"
#include "_zel/threads/ZelStopWatch.h"
#include "_zel/zel_Object/ZelObject.h"

// Base of every worker thread: a subclass supplies Run, the base starts it (Create returns once
// the new thread has signalled "started"), asks it to stop (Terminate) and waits for its end
// (Destroy). A running thread is in the registry of GetThreadList from its start to Destroy.
//
// Run watches IsTerminateRequested (or waits on the termination event) and returns soon after
// a stop was requested. An owner calls Destroy before it deletes the object: the destructor's
// own Destroy runs only after the subclass's part is gone, while the body may still use it.
class ZelThread : public ZelObject {
public:
    ZelThread();
    ~ZelThread() override;

    ZelObjectType GetType() const override;
    // Starts the thread under the name: ZelResult::kOk, or the code after the object was
    // destroyed again (ZelResult::kWrongState when it was already created, which also stops
    // the running thread).
    int Create(const char* name) override;
    // Asks the body to stop, waits until it has returned and releases thread and events.
    // From the body's own thread it cannot wait for its own end: it then only asks the body to
    // stop and returns; a Destroy from another thread (or the destructor) finishes the job.
    void Destroy() override;
    virtual int CreateEvents();
    virtual int DestroyEvents();
    // The body; its result is not read.
    virtual int Run() = 0;

    // Sets the terminate request and signals the termination event; no effect unless running.
    // Callable from any thread, the body's own included.
    void Terminate();
    bool IsTerminateRequested() const { return terminate_requested_.load(); }
    // True from a successful start until Destroy, also after the body has returned.
    bool IsRunning() const { return running_.load(); }
    // Milliseconds since the thread started.
    ZelStopWatch& GetStopWatch() { return stopwatch_; }

protected:
    // Null while the thread has no events (before Create, after Destroy).
    ZelEvent* GetStartedEvent() const { return started_event_; }
    ZelEvent* GetTerminationEvent() const { return termination_event_; }
    ZelEvent* GetFinishedEvent() const { return finished_event_; }

private:
    void ThreadMain();
    bool IsBodyThread() const;
    void RequestTermination();

    ZelStopWatch stopwatch_;
    ZelMutex access_mutex_;  // serialises Create and Destroy; the body never takes it
    ZelEventGroup events_;
    // Guards the event pointers against a Terminate from another thread while Destroy
    // releases the events; never held while waiting.
    std::mutex event_pointers_;
    ZelEvent* finished_event_ = nullptr;
    ZelEvent* started_event_ = nullptr;
    ZelEvent* termination_event_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<bool> terminate_requested_{false};
    // Stored by the body's thread itself before "started", so a Destroy from the body always
    // recognises its own thread; empty when there is no thread.
    std::atomic<std::thread::id> thread_id_{};
    std::thread thread_;
};
