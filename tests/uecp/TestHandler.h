#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "uecp/UECPMessageHandler.h"

namespace uecp_test {

constexpr int32_t kShortMs = 100;   // waits that are meant to run out
constexpr int32_t kLongMs = 10000;  // waits that end by an event long before

// The message handler with its base behaviour, counting the frames its transport delivered.
class TestHandler : public UECPMessageHandler {
public:
    // Stops the receive thread before this class's part goes away.
    ~TestHandler() override { Close(true); }

    int32_t HandlerKind() const override { return 0; }

    void OnFrame(const uint8_t* raw, int32_t count, AutoFrameBuffer* from) override {
        UECPMessageHandler::OnFrame(raw, count, from);
        {
            const std::lock_guard lock(mutex_);
            ++delivered_;
        }
        changed_.notify_all();
    }

    bool WaitForDelivered(int32_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kLongMs),
                                 [&] { return delivered_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t delivered_ = 0;
};

}  // namespace uecp_test
