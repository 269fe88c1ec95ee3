/*
 * Checks the elapsed-time arithmetic of ZelStopWatch against a tick source that the tests set by
 * hand. The fixture installs that source before a watch exists, because construction already takes
 * the start tick. The cases then move g_ticks and read GetTicks, so no result depends on real
 * time.
 */
#include "_zel/threads/ZelStopWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/TickCounter.h"
#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::TraceCapture;

std::atomic<uint32_t> g_ticks{0};
uint32_t FakeTicks() {
    return g_ticks.load();
}

class ZelStopWatchTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetTickSource(&FakeTicks); }
    void TearDown() override { platform::SetTickSource(nullptr); }
};

// Past the wrap the expected result is one short: 4294967000 to 200 is 496 ticks modulo 2^32 but
// 495 here, and 4294967295 to 0 gives 0 rather than 1.
TEST_F(ZelStopWatchTest, ElapsedTicksIncludingTheWrapRule) {
    const struct {
        uint32_t start;
        uint32_t now;
        int32_t elapsed;
    } kCases[] = {
        {1000, 1000, 0},         {1000, 1250, 250},   {4294967000U, 4294967295U, 295},
        {4294967000U, 0, 295},  // one less than the modular difference, as the wrap rule has it
        {4294967000U, 200, 495}, {4294967295U, 0, 0},
    };
    for (const auto& c : kCases) {
        g_ticks = c.start;
        ZelStopWatch watch;
        g_ticks = c.now;
        EXPECT_EQ(watch.GetTicks(), c.elapsed) << c.start << " -> " << c.now;
    }
}

TEST_F(ZelStopWatchTest, ResetRestartsTheWatch) {
    g_ticks = 10;
    ZelStopWatch watch;
    g_ticks = 510;
    watch.Reset();
    g_ticks = 530;
    EXPECT_EQ(watch.GetTicks(), 20);
}

TEST_F(ZelStopWatchTest, ElapsedBeyondTheSignedRangeIsNegativeAndTraced) {
    TraceCapture capture;
    g_ticks = 0;
    ZelStopWatch watch;
    g_ticks = 2147483647U;
    EXPECT_EQ(watch.GetTicks(), 2147483647);
    EXPECT_EQ(capture.Text(), "");
    // One tick more than INT32_MAX no longer fits the signed result, so it turns negative, and the
    // trace gives both raw tick values unsigned.
    g_ticks = 2147483648U;
    EXPECT_LT(watch.GetTicks(), 0);
    EXPECT_EQ(capture.Text(), "ZelStopWatch::GetTicks: cur=2147483648, start=0\n");
}

TEST_F(ZelStopWatchTest, WithItsLockItIsResetAndReadFromSeveralThreads) {
    g_ticks = 100;
    ZelStopWatch watch;
    watch.CreateLock();
    watch.CreateLock();  // only the first call adds a lock
    std::thread resetter([&] {
        for (int i = 0; i < 1000; ++i) {
            watch.Reset();
        }
    });
    for (int i = 0; i < 1000; ++i) {
        // The ticks stay at 100 throughout, so 0 is right however Reset and GetTicks interleave.
        EXPECT_EQ(watch.GetTicks(), 0);
    }
    resetter.join();
}

}  // namespace
