#pragma once

#include <atomic>
#include <thread>

#include "io/PollEvent.h"
#include "tools/MyCriticalSection.h"

// One worker thread with a stop request and a stop event. The base lock serialises Start
// and Stop. The thread runs Run and then waits for the stop event, so a Run that ends by
// itself sets the event to let the thread end.
class IOThread : public MyCriticalSection {
public:
    IOThread() = default;
    // A derived class whose Run uses its own members stops the thread in its own destructor.
    ~IOThread() override;

    // True when a new thread runs; false when one exists already or none could be made.
    virtual bool Start();
    // Requests the stop, sets the stop event and joins. Never call it from the thread itself.
    virtual void Stop();
    // Default body: waits for the stop request.
    virtual void Run();

    bool IsStopRequested() const { return stop_requested_.load(std::memory_order_acquire); }

protected:
    const PollEvent& StopEvent() const { return stop_event_; }
    void SignalStopEvent() { stop_event_.Set(); }
    // True from Start until Stop has joined; readable from the thread itself.
    bool HasThread() const { return has_thread_.load(std::memory_order_acquire); }

private:
    void Body();

    std::atomic<bool> stop_requested_{false};
    PollEvent stop_event_;
    std::thread thread_;
    std::atomic<bool> has_thread_{false};  // thread_ itself is only touched under the lock
};
