/*
 * Exercises an event that stays signalled once set: on one thread, with several waiters, and with
 * a waiter that frees it.
 */
#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ManualResetEventTest, StartsNotSignalledAndStaysSetOnceSet) {
    platform::ManualResetEvent event;
    EXPECT_FALSE(event.IsSet());
    event.Set();
    EXPECT_TRUE(event.IsSet());
    event.Wait();  // returns at once, and again: nothing resets it
    event.Wait();
    EXPECT_TRUE(event.IsSet());
}

TEST(ManualResetEventTest, OneSetReleasesEveryWaiter) {
    platform::ManualResetEvent event;
    std::vector<std::thread> waiters;
    constexpr int kWaiters = 4;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&event] { event.Wait(); });
    }
    // Some threads may not have reached Wait yet; they must get through as well.
    event.Set();
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_TRUE(event.IsSet());
}

TEST(ManualResetEventTest, WaiterMayDestroyTheEventAsSoonAsItIsReleased) {
    auto* event = new platform::ManualResetEvent();
    std::thread waiter([event] {
        event->Wait();
        delete event;
    });
    // Set may still be running when the waiter deletes the event, so it must not touch the event
    // once a waiter can return.
    event->Set();
    waiter.join();
}

}  // namespace
