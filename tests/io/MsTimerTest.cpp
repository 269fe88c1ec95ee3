/*
 * Runs MsTimer against a clock the tests set by hand: the fixture swaps the tick source for
 * FakeNow and restores the old one afterwards, so time moves only by assigning g_now.
 */
#include "io/MsTimer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/TickCounter.h"

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() {
    return g_now.load();
}

class MsTimerTest : public testing::Test {
protected:
    void SetUp() override { previous_ = platform::SetTickSource(&FakeNow); }
    void TearDown() override { platform::SetTickSource(previous_); }

private:
    platform::TickSource previous_ = nullptr;
};

TEST_F(MsTimerTest, ElapsedAcrossTheClockWrap) {
    g_now = 0xFFFFFFFFu - 15;  // 16 ms before the clock wraps to 0
    const MsTimer timer;
    g_now = 16;
    // 16 ms up to the wrap and 16 after it: in unsigned 32-bit arithmetic 16 - 0xFFFFFFF0 is 32.
    EXPECT_EQ(timer.Elapsed(), 32u);
}

TEST_F(MsTimerTest, RemainingCountsDownToZero) {
    g_now = 1000;
    MsTimer timer;
    g_now = 1030;
    EXPECT_EQ(timer.Remaining(100), 70);
    g_now = 1100;
    EXPECT_EQ(timer.Remaining(100), 0);
    // A negative limit counts as already used up.
    EXPECT_EQ(timer.Remaining(-1), 0);
    timer.Restart();
    EXPECT_EQ(timer.Elapsed(), 0u);
}

}  // namespace
