/*
 * Runs a worker thread that lasts from Start until Stop has set the stop event and joined it. A
 * Run that returns early leaves thread_ joinable, so Start refuses until Stop has been called.
 */
#include "io/IOThread.h"

#include <mutex>
#include <system_error>

IOThread::~IOThread() {
    IOThread::Stop();
}

bool IOThread::Start() {
    const std::lock_guard lock(*this);
    if (thread_.joinable() || !stop_event_.Valid()) {
        return false;
    }
    // Clears the previous stop before the thread exists, or a restarted Run would end at once.
    stop_event_.Reset();
    stop_requested_.store(false, std::memory_order_release);
    // Set before creation so the new thread already sees HasThread as true.
    has_thread_.store(true, std::memory_order_release);
    try {
        thread_ = std::thread(&IOThread::Body, this);
    } catch (const std::system_error&) {
        has_thread_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void IOThread::Stop() {
    const std::lock_guard lock(*this);
    if (!thread_.joinable()) {
        return;
    }
    stop_requested_.store(true, std::memory_order_release);
    stop_event_.Set();
    thread_.join();
    has_thread_.store(false, std::memory_order_release);
}

void IOThread::Run() {
    stop_event_.Wait(-1);
}

void IOThread::Body() {
    // Nothing may leave the thread as an exception: it would end the process.
    try {
        Run();
    } catch (...) {
    }
    stop_event_.Wait(-1);
}
