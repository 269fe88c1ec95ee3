/*
 * Records what a frame source reports so that a test can wait for it and inspect it from another
 * thread. Each callback changes its record under mutex_ and notifies changed_; the waiting
 * functions sleep on that condition until their count is reached or the time is up.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "io/FrameReader.h"

// Test sink: keeps every raw frame and counts broken frames and disconnections; tests wait
// on its condition instead of sleeping.
class FrameCollector : public FrameReader {
public:
    using Frame = std::vector<uint8_t>;

    void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* /*from*/) override {
        const std::lock_guard lock(mutex_);
        // Copies the bytes, so raw has to stay valid only during the call.
        frames_.emplace_back(raw, raw + count);
        changed_.notify_all();
    }
    void OnBrokenFrame() override {
        const std::lock_guard lock(mutex_);
        ++broken_;
        changed_.notify_all();
    }
    void OnDisconnected() override {
        const std::lock_guard lock(mutex_);
        ++disconnected_;
        changed_.notify_all();
    }

    std::vector<Frame> Frames() const {
        const std::lock_guard lock(mutex_);
        // Returned by value: a reference would be read outside the lock while OnFrame may be
        // appending.
        return frames_;
    }
    int Broken() const {
        const std::lock_guard lock(mutex_);
        return broken_;
    }
    int Disconnected() const {
        const std::lock_guard lock(mutex_);
        return disconnected_;
    }

    bool WaitForFrames(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so frames that came earlier count too: count is
        // the total since construction, not the number of new ones.
        return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
    }
    bool WaitForDisconnect(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return disconnected_ > 0; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
    int broken_ = 0;
    int disconnected_ = 0;
};
