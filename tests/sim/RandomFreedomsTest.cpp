#include "sim/RandomFreedoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "sim/FreedomRows.h"
#include "uecp/core/UecpFrame.h"

namespace sim {
namespace {

constexpr uint32_t kSeeds = 64;
constexpr int32_t kFleet = 40;
const FreedomBounds kBounds = BoundsWithin(1200);

DeviceOptions Picked(uint32_t seed, int32_t index = 0) {
    DeviceOptions device;
    PickFreedoms(seed, index, kBounds, device);
    return device;
}

TEST(RandomFreedomsTest, ASeedAndIndexNameTheSameDeviceEveryTime) {
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        EXPECT_EQ(FreedomsText(Picked(seed, 3)), FreedomsText(Picked(seed, 3))) << seed;
        EXPECT_NE(FreedomsText(Picked(seed, 3)), FreedomsText(Picked(seed, 4))) << seed;
    }
    EXPECT_EQ(FreedomsText(DeviceOptions{}),
              "--serial-no 005.000001 --device-type 1285 --flash-ms 3000 --erase-ms 1000 --reboot-ms 2000");
}

// Over a few dozen seeds every drawn row of the device-fields table is met in more than one
// value, the counters that run in step with the updater's by chance among them, and every delay
// stays within its bound.
TEST(RandomFreedomsTest, SeedsCoverEveryFreedomWithinTheBounds) {
    std::map<std::string_view, std::set<std::string>> values;
    std::set<int32_t> starts;  // -1: the device echoes the request's counter
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        const DeviceOptions device = Picked(seed);
        for (const FreedomRow& row : FreedomRows()) {
            values[row.id].insert(row.value(device));
        }
        const ProtocolFreedoms& freedoms = device.freedoms;
        starts.insert(freedoms.own_sequence_start ? *freedoms.own_sequence_start : -1);
        EXPECT_LE(freedoms.late_count_ms, kBounds.late_count_max_ms) << seed;
        EXPECT_LE(device.faults.ack_delay_ms, kBounds.ack_delay_max_ms) << seed;
        EXPECT_LE(freedoms.answer_delay_ms, kBounds.answer_delay_max_ms) << seed;
        EXPECT_LE(device.flash_ms, kBounds.flash_max_ms) << seed;
        EXPECT_LE(device.erase_ms, kBounds.erase_max_ms) << seed;
        EXPECT_LE(device.reboot_ms, kBounds.reboot_max_ms) << seed;
        for (const StateStep& step : freedoms.state_path) {
            EXPECT_LE(step.ms, kBounds.state_step_max_ms) << seed;
        }
        // A frame of the largest size, cut into the smallest pieces drawn, pauses within budget.
        const StreamPieces& pieces = freedoms.stream_pieces;
        if (pieces.max_bytes > 0) {
            const int32_t smallest = (pieces.max_bytes + 1) / 2;
            const int32_t per_frame = (Uecp::kMaxStuffedFrame + smallest - 1) / smallest + 1;
            EXPECT_LE(pieces.pause_ms * per_frame, kBounds.stream_pause_budget_ms) << seed;
        }
        EXPECT_GE(device.serial_no.size(), 1U);
        EXPECT_LE(device.serial_no.size(), 31U);
    }
    for (const FreedomRow& row : FreedomRows()) {
        EXPECT_GT(values[row.id].size(), 1U) << row.id;
    }
    for (const int32_t start : {-1, 0, 254}) {
        EXPECT_EQ(starts.count(start), 1U) << start;
    }
}

// Within a fleet every serial number differs, while some share more than the ten characters the
// identification's texts hold, and some devices share those texts.
TEST(RandomFreedomsTest, AFleetsSerialNumbersDifferYetShareLongPrefixes) {
    int32_t fleets_sharing_prefixes = 0;
    int32_t fleets_sharing_texts = 0;
    for (uint32_t seed = 0; seed < kSeeds / 4; ++seed) {
        std::set<std::string> serials;
        std::map<std::string, int32_t> first_eleven;
        std::map<std::string, int32_t> info_texts;
        for (int32_t index = 0; index < kFleet; ++index) {
            const DeviceOptions device = Picked(seed, index);
            EXPECT_TRUE(serials.insert(device.serial_no).second)
                << seed << "/" << index << ": " << device.serial_no;
            ++first_eleven[device.serial_no.substr(0, 11)];
            ++info_texts[device.identity.info_serial_no.value_or(device.serial_no.substr(0, 10))];
        }
        fleets_sharing_prefixes += std::any_of(first_eleven.begin(), first_eleven.end(),
                                               [](const auto& prefix) { return prefix.second > 1; });
        fleets_sharing_texts += std::any_of(info_texts.begin(), info_texts.end(),
                                            [](const auto& text) { return text.second > 1; });
    }
    EXPECT_EQ(fleets_sharing_prefixes, static_cast<int32_t>(kSeeds / 4));
    EXPECT_EQ(fleets_sharing_texts, static_cast<int32_t>(kSeeds / 4));
    // The largest fleet keeps them apart too.
    std::set<std::string> serials;
    for (int32_t index = 0; index < 1024; ++index) {
        EXPECT_TRUE(serials.insert(Picked(9, index).serial_no).second) << index;
    }
}

TEST(RandomFreedomsTest, BoundsStayWellWithinTheReadTimeOut) {
    const FreedomBounds bounds = BoundsWithin(3000);
    EXPECT_EQ(bounds.late_count_max_ms, 1000);
    EXPECT_EQ(bounds.ack_delay_max_ms, 100);
    EXPECT_EQ(bounds.answer_delay_max_ms, 100);
    EXPECT_EQ(bounds.stream_pause_budget_ms, 300);
}

}  // namespace
}  // namespace sim
