#include "sim/RandomFreedoms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sim {
namespace {

constexpr uint32_t kSeeds = 64;
constexpr FreedomBounds kBounds{400, 20};

DeviceOptions Picked(uint32_t seed) {
    DeviceOptions device;
    PickFreedoms(seed, kBounds, device);
    return device;
}

TEST(RandomFreedomsTest, ASeedNamesTheSameDeviceEveryTime) {
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        EXPECT_EQ(FreedomsText(Picked(seed)), FreedomsText(Picked(seed))) << seed;
    }
    EXPECT_EQ(FreedomsText(DeviceOptions{}), "none");
}

// Over a few dozen seeds every freedom is met on and off, the counters that run in step with
// the updater's by chance among them, and every delay stays within its bound.
TEST(RandomFreedomsTest, SeedsCoverEveryFreedomWithinTheBounds) {
    std::set<int32_t> starts;  // -1: the device echoes the request's counter
    std::set<bool> free_words;
    std::set<EchoedFields> echoed;
    std::set<bool> late;
    std::set<bool> delayed;
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        const DeviceOptions device = Picked(seed);
        const ProtocolFreedoms& freedoms = device.freedoms;
        starts.insert(freedoms.own_sequence_start ? *freedoms.own_sequence_start : -1);
        free_words.insert(freedoms.fill_free_words);
        echoed.insert(freedoms.echoed_fields);
        late.insert(freedoms.late_count_ms > 0);
        delayed.insert(device.faults.ack_delay_ms > 0);
        EXPECT_LE(freedoms.late_count_ms, kBounds.late_count_max_ms) << seed;
        EXPECT_LE(device.faults.ack_delay_ms, kBounds.ack_delay_max_ms) << seed;
        EXPECT_EQ(device.faults.ack_delay_ms > 0,
                  FreedomsText(device).find("--ack-delay-ms") != std::string::npos);
    }
    for (const int32_t start : {-1, 0, 254}) {
        EXPECT_EQ(starts.count(start), 1U) << start;
    }
    EXPECT_GT(starts.size(), 4U);
    EXPECT_EQ(free_words.size(), 2U);
    EXPECT_EQ(echoed.size(), 3U);
    EXPECT_EQ(late.size(), 2U);
    EXPECT_EQ(delayed.size(), 2U);
}

TEST(RandomFreedomsTest, BoundsStayWellWithinTheReadTimeOut) {
    const FreedomBounds bounds = BoundsWithin(3000);
    EXPECT_EQ(bounds.late_count_max_ms, 1000);
    EXPECT_EQ(bounds.ack_delay_max_ms, 100);
}

}  // namespace
}  // namespace sim
