/*
 * Drives the tick counter from an injected source and checks that null brings the real clock back.
 * The source outlives a single test, so the fixture resets it after each one.
 */
#include "platform/TickCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<uint32_t> g_fake_ticks{0};
uint32_t FakeTicks() {
    return g_fake_ticks.load();
}

class TickCounterTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetTickSource(nullptr); }
};

TEST_F(TickCounterTest, InjectedSourceDrivesTheCounterUpToTheWrap) {
    platform::SetTickSource(&FakeTicks);
    for (uint32_t ticks : {0U, 200U, 4294967000U, 4294967295U}) {
        g_fake_ticks = ticks;
        EXPECT_EQ(platform::TickCount(), ticks);
    }
}

TEST_F(TickCounterTest, NullRestoresTheRealClockAndReturnsThePreviousSource) {
    const platform::TickSource real = platform::SetTickSource(&FakeTicks);
    EXPECT_NE(real, nullptr);
    EXPECT_EQ(platform::SetTickSource(nullptr), &FakeTicks);
    EXPECT_EQ(platform::SetTickSource(nullptr), real);

    // The real clock is monotonic: modulo 2^32 two reads never go backwards by much.
    const uint32_t first = platform::TickCount();
    const uint32_t second = platform::TickCount();
    // Unsigned subtraction stays right across the wrap: from 4294967290 to 4 it gives 10, while a
    // small step backwards gives a huge number and fails.
    EXPECT_LT(static_cast<uint32_t>(second - first), 60000U);
}

}  // namespace
