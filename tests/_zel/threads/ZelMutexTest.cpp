/*
 * Checks the life cycle of ZelMutex and its behaviour as a lock: creating twice, use without a
 * lock behind it, and recursive locking by several threads.
 */
#include "_zel/threads/ZelMutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "_zel/zel_Object/ZelResult.h"
#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::TraceCapture;

// The refusal leaves the first name and, unlike a second Create of a ZelEventGroup, writes nothing
// to the trace. After Destroy the mutex can be created again.
TEST(ZelMutexTest, SecondCreateIsRefusedWithoutATrace) {
    TraceCapture capture;
    ZelMutex mutex;
    EXPECT_EQ(mutex.GetType(), ZelType::kMutex);
    EXPECT_EQ(mutex.Create("first"), ZelResult::kOk);
    EXPECT_EQ(mutex.Create("second"), ZelResult::kWrongState);
    EXPECT_STREQ(mutex.GetName(), "first");
    EXPECT_TRUE(mutex.IsCreated());
    EXPECT_EQ(capture.Text(), "");

    mutex.Destroy();
    EXPECT_FALSE(mutex.IsCreated());
    EXPECT_EQ(mutex.Create("again"), ZelResult::kOk);
}

// Covers both states without a lock, before Create and after Destroy.
TEST(ZelMutexTest, LockAndUnlockDoNothingWithoutTheLock) {
    ZelMutex mutex;
    mutex.Lock();
    mutex.Unlock();
    mutex.Unlock();  // would be undefined on a real lock
    ASSERT_EQ(mutex.Create("m"), ZelResult::kOk);
    mutex.Destroy();
    mutex.Lock();
    mutex.Unlock();
}

TEST(ZelMutexTest, RecursiveForItsHolderAndExclusiveAcrossThreads) {
    ZelMutex mutex;
    ASSERT_EQ(mutex.Create("counter"), ZelResult::kOk);
    int counter = 0;  // guarded by mutex only
    constexpr int kThreads = 4;
    constexpr int kRounds = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // The second guard locks a mutex its own thread already holds, which would
                // deadlock if it were not recursive. The inner guard is released first, and the
                // mutex stays held until the outer one goes; otherwise increments could get lost
                // and the sum fall below 4 * 1000 = 4000.
                std::lock_guard<ZelMutex> outer(mutex);
                std::lock_guard<ZelMutex> inner(mutex);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, kThreads * kRounds);
}

}  // namespace
