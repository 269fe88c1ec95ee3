/*
 * Checks the arithmetic and the decisions behind a rollout without starting a process or reaching
 * a device. Text for waves and failure limits is parsed first and the parsed value is then applied
 * to a fleet size, so a row covers both the reading and the rounding. The retry tests feed in
 * outcomes and attempt numbers directly. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/fleet/RetryPolicy.h"
#include "cli/fleet/Rollout.h"
#include "cli/request/Waves.h"

namespace {

// The ends are running totals, not wave sizes: 1, 4, 20, 40 means waves of 1, 3, 16 and 20
// devices.
struct WaveCase {
    const char* waves;
    size_t devices;
    std::vector<size_t> ends;
};

TEST(RolloutTest, WavesEndWhereTheirCountsAndPercentagesSay) {
    // Percentages are of the whole fleet and round up: 50% of 3 is 1.5 and ends at 2. A repeated
    // end adds no wave, so 25%,25% of 8 gives a single 2. With "39" of 40 the one device left over
    // gets a wave of its own, and an empty fleet still has one end, 0.
    const std::vector<WaveCase> cases = {
        {"1,10%,50%,100%", 40, {1, 4, 20, 40}},
        {"1,10%,50%,100%", 3, {1, 2, 3}},  // 10% of 3 rounds up to 1: a wave adding none is left out
        {"1%", 40, {1, 40}},               // never a wave of 0; the rest follows as a last wave
        {"2,5", 4, {2, 4}},                // a count beyond the fleet ends with it
        {"25%,25%,100%", 8, {2, 8}},
        {"39", 40, {39, 40}},
        {"40", 40, {40}},
        {"41", 40, {40}},
        {"1", 0, {0}},
    };
    for (const WaveCase& c : cases) {
        std::string error;
        const auto waves = ParseWaves(c.waves, error);
        ASSERT_TRUE(waves.has_value()) << c.waves << ": " << error;
        EXPECT_EQ(WaveEnds(*waves, c.devices), c.ends) << c.waves << " of " << c.devices;
    }
}

TEST(RolloutTest, AWaveListThatIsNoneIsRefusedWithWhatIsWrong) {
    // Ends must not go down, so "5,2" and "10%,5%" are refused, while the equal 25%,25% above is
    // read.
    for (const char* text : {"", "1,", ",1", "0", "0%", "101%", "x", "10%,5%", "5,2", "1,,2", "-1"}) {
        std::string error;
        EXPECT_FALSE(ParseWaves(text, error).has_value()) << text;
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

struct LimitCase {
    const char* limit;
    size_t devices;
    size_t allowed;
};

TEST(RolloutTest, AFailureLimitAllowsNoMoreThanItSays) {
    const std::vector<LimitCase> cases = {
        {"0", 40, 0},  {"2", 40, 2},   {"5%", 40, 2},  {"5%", 39, 1},
        {"10%", 9, 0}, {"10%", 10, 1}, {"100%", 7, 7},
    };
    for (const LimitCase& c : cases) {
        std::string error;
        const auto limit = ParseDeviceShare(c.limit, error);
        ASSERT_TRUE(limit.has_value()) << c.limit << ": " << error;
        EXPECT_EQ(limit->LimitOf(c.devices), c.allowed) << c.limit << " of " << c.devices;
    }
    std::string error;
    EXPECT_FALSE(ParseDeviceShare("101%", error).has_value());
    EXPECT_FALSE(ParseDeviceShare("%", error).has_value());
    EXPECT_FALSE(ParseDeviceShare("-1", error).has_value());
}

struct RetryCase {
    FwStopCause cause;
    FwPhase phase;
    LinkFailureKind link;
    bool retried;
};

// A retry needs an I/O error, a phase up to the upload and a link failure of a kind that may pass.
// The false rows each miss at least one of these: a closed link while finishing comes too late, an
// unknown name stays unknown, and a cancelled job is not tried again even though its link was
// refused.
TEST(RolloutTest, OnlyADeviceThatCouldNotBeReachedBeforeItsImageWasWholeIsRetried) {
    const std::vector<RetryCase> cases = {
        {FwStopCause::kIoError, FwPhase::kConnecting, LinkFailureKind::kRefused, true},
        {FwStopCause::kIoError, FwPhase::kConnecting, LinkFailureKind::kConnectTimedOut, true},
        {FwStopCause::kIoError, FwPhase::kReadingSerialNo, LinkFailureKind::kResetByDevice, true},
        {FwStopCause::kIoError, FwPhase::kUploading, LinkFailureKind::kClosedByDevice, true},
        {FwStopCause::kIoError, FwPhase::kFinishing, LinkFailureKind::kClosedByDevice, false},
        {FwStopCause::kIoError, FwPhase::kFlashing, LinkFailureKind::kLost, false},
        {FwStopCause::kIoError, FwPhase::kConnecting, LinkFailureKind::kNameNotFound, false},
        {FwStopCause::kIoError, FwPhase::kUploading, LinkFailureKind::kNone,
         false},  // the device did not answer
        {FwStopCause::kDeviceError, FwPhase::kUploading, LinkFailureKind::kNone, false},
        {FwStopCause::kIncompleteImage, FwPhase::kFinishing, LinkFailureKind::kNone, false},
        {FwStopCause::kCancelled, FwPhase::kConnecting, LinkFailureKind::kRefused, false},
    };
    for (const RetryCase& c : cases) {
        FwJobOutcome outcome;
        outcome.cause = c.cause;
        outcome.phase = c.phase;
        outcome.link.kind = c.link;
        EXPECT_EQ(CouldNotReach(outcome), c.retried)
            << static_cast<int>(c.cause) << " " << static_cast<int>(c.phase) << " "
            << static_cast<int>(c.link);
    }
}

// The second argument counts from 1, and the first pause is the base itself. The seventh would be
// 5000 * 64 = 320000 and is cut to 300000; the hundredth shows that the doubling stops at the
// bound and does not overflow.
TEST(RolloutTest, TheRetryPauseDoublesUpToItsBound) {
    EXPECT_EQ(RetryPauseMs(5000, 1), 5000);
    EXPECT_EQ(RetryPauseMs(5000, 2), 10000);
    EXPECT_EQ(RetryPauseMs(5000, 3), 20000);
    EXPECT_EQ(RetryPauseMs(5000, 7), 300000);
    EXPECT_EQ(RetryPauseMs(5000, 100), kMaxRetryPauseMs);
    EXPECT_EQ(RetryPauseMs(0, 3), 0);
}

TEST(RolloutTest, AResumedRunKeepsTheDevicesDoneInItsWaves) {
    std::vector<DeviceResult> all(5);
    all[0].outcome = DeviceOutcome::kSkipped;
    all[1].outcome = DeviceOutcome::kSkipped;
    all[3].outcome = DeviceOutcome::kSkipped;
    // Devices 2 and 4 are left to run. Counting the done ones keeps their places in the fleet of
    // 5, so the wave ends fall where they did in the first run; without them the two are numbered
    // 0 and 1 of 2.
    const RolloutPlaces with_done = RolloutPlacesOf(all, true);
    EXPECT_EQ(with_done.total, 5u);
    EXPECT_EQ(with_done.places, (std::vector<size_t>{2, 4}));
    const RolloutPlaces alone = RolloutPlacesOf(all, false);
    EXPECT_EQ(alone.total, 2u);
    EXPECT_EQ(alone.places, (std::vector<size_t>{0, 1}));
}

}  // namespace
