/*
 * Checks DecideDevice, which compares what was read from a device with the images of a manifest
 * and returns one decision for the device and one per image slot. No process or device takes part:
 * Arm() and Device() build the inputs in memory. The table test covers the rules for a single
 * slot, and the tests after it cover how the slots' decisions combine and what happens when the
 * device could not be read. Reasons are compared as whole texts, so a change of wording in the
 * decision code has to be repeated here.
 */
#include "cli/manifest/FleetDecision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kArmSlot = 1;
constexpr int32_t kDspSlot = 2;
// Versions are packed one part per byte, highest first: 0x01020003 is shown as 1.2.0.3. Comparing
// the plain numbers therefore orders the versions.
constexpr uint32_t k1200 = 0x01020000;
constexpr uint32_t k1203 = 0x01020003;
constexpr uint32_t k1204 = 0x01020004;
constexpr uint32_t k1205 = 0x01020005;
constexpr uint32_t kDsp1007 = 0x01000007;

// With types left empty the image is not tied to a device type.
ManifestImage Arm(uint32_t version, std::vector<uint16_t> types = {}) {
    ManifestImage image;
    image.slot = kArmSlot;
    image.version = version;
    image.deviceTypes = std::move(types);
    return image;
}

// Sets no result, so the reading counts as a successful one. Versions are keyed by image name
// here, while manifest images carry a slot number.
DeviceReading Device(uint16_t type, uint32_t arm, uint32_t dsp = kDsp1007) {
    DeviceReading reading;
    reading.deviceType = type;
    reading.versions = {{"ARM", arm}, {"DSP", dsp}};
    return reading;
}

struct Case {
    const char* what;
    std::vector<ManifestImage> images;
    DeviceReading device;
    // Filled by position in the table: the first flag allows downgrades, the second forces current
    // images to be sent again.
    DecisionRules rules;
    Decision decision;  // of the device and its ARM image
    uint32_t from;
    // Stays 0 when no image of the manifest fits the device's type.
    uint32_t to;
    std::string reason;
};

TEST(FleetDecisionTest, OneRuleDecidesEachImage) {
    ManifestImage minimum = Arm(k1205);
    minimum.hasMinimum = true;
    minimum.requiresAtLeast = k1204;
    const std::vector<Case> cases = {
        {"out of date", {Arm(k1204)}, Device(1285, k1203), {}, Decision::kUpdate, k1203, k1204, ""},
        {"current",
         {Arm(k1204)},
         Device(1285, k1204),
         {},
         Decision::kCurrent,
         k1204,
         k1204,
         "ARM 1.2.0.4 is installed already"},
        {"current, forced",
         {Arm(k1204)},
         Device(1285, k1204),
         {false, true},
         Decision::kUpdate,
         k1204,
         k1204,
         "ARM 1.2.0.4 is installed already, sent again (--force)"},
        {"downgrade",
         {Arm(k1204)},
         Device(1285, k1205),
         {},
         Decision::kBlocked,
         k1205,
         k1204,
         "ARM 1.2.0.5 is newer than the manifest's 1.2.0.4: a downgrade, refused without --allow-downgrade"},
        {"downgrade allowed",
         {Arm(k1204)},
         Device(1285, k1205),
         {true, false},
         Decision::kUpdate,
         k1205,
         k1204,
         "a downgrade (--allow-downgrade)"},
        {"below requires_at_least",
         {minimum},
         Device(1285, k1203),
         {},
         Decision::kBlocked,
         k1203,
         k1205,
         "ARM 1.2.0.3 is older than 1.2.0.4, the lowest this image may be installed over: install 1.2.0.4 "
         "first"},
        {"at requires_at_least", {minimum}, Device(1285, k1204), {}, Decision::kUpdate, k1204, k1205, ""},
        {"type not listed",
         {Arm(k1204, {1285}), Arm(k1205, {1286})},
         Device(1300, k1203),
         {},
         Decision::kBlocked,
         k1203,
         0,
         "ARM image fits types 1285, 1286; this device is type 1300"},
        {"mixed fleet, second type",
         {Arm(k1204, {1285}), Arm(k1205, {1286})},
         Device(1286, k1203),
         {},
         Decision::kUpdate,
         k1203,
         k1205,
         ""},
        {"mixed fleet, first type current",
         {Arm(k1204, {1285}), Arm(k1205, {1286})},
         Device(1285, k1204),
         {},
         Decision::kCurrent,
         k1204,
         k1204,
         "ARM 1.2.0.4 is installed already"},
    };
    for (const Case& c : cases) {
        const Manifest manifest{"fleet.json", c.images};
        // The empty text is the reason for a failed reading, of which there is none here.
        const DeviceDecision device = DecideDevice(c.device, "", manifest, c.rules);
        EXPECT_EQ(device.decision, c.decision) << c.what;
        // The mixed-fleet manifests hold two ARM images, yet one entry is expected: the image
        // whose type list names the device is the one that counts. It also guards the images[0]
        // below.
        ASSERT_EQ(device.images.size(), 1u) << c.what;
        const ImageDecision& arm = device.images[0];
        EXPECT_EQ(arm.slot, kArmSlot) << c.what;
        EXPECT_EQ(arm.decision, c.decision) << c.what;
        EXPECT_EQ(arm.from, c.from) << c.what;
        EXPECT_EQ(arm.to, c.to) << c.what;
        EXPECT_EQ(arm.reason, c.reason) << c.what;
    }
}

TEST(FleetDecisionTest, ABlockedDeviceGetsNothingAtAll) {
    // Arm() serves as a general builder; the slot is what makes this a DSP image.
    ManifestImage dsp = Arm(0x01000008);
    dsp.slot = kDspSlot;
    const Manifest manifest{"fleet.json", {Arm(k1204), dsp}};
    const DeviceDecision device = DecideDevice(Device(1285, k1205), "", manifest, {});
    EXPECT_EQ(device.decision, Decision::kBlocked);
    // The device takes over the reason of the image that blocks it.
    EXPECT_EQ(
        device.reason,
        "ARM 1.2.0.5 is newer than the manifest's 1.2.0.4: a downgrade, refused without --allow-downgrade");
    ASSERT_EQ(device.images.size(), 2u);
    EXPECT_EQ(device.images[1].slot, kDspSlot);
    EXPECT_EQ(device.images[1].decision, Decision::kBlocked);
    EXPECT_EQ(device.images[1].reason, "not sent: ARM is blocked on this device");
}

TEST(FleetDecisionTest, ADeviceIsUpdatedWhenAnyImageIsOutOfDateAndCurrentWhenNone) {
    ManifestImage dsp = Arm(kDsp1007);
    dsp.slot = kDspSlot;
    const Manifest manifest{"fleet.json", {Arm(k1204), dsp}};
    EXPECT_EQ(DecideDevice(Device(1285, k1203), "", manifest, {}).decision, Decision::kUpdate);
    EXPECT_EQ(DecideDevice(Device(1285, k1204), "", manifest, {}).decision, Decision::kCurrent);
}

TEST(FleetDecisionTest, ADeviceThatCannotBeReadIsUnreachableWithTheReason) {
    DeviceReading reading;
    // The failed result decides; type and versions are left unset.
    reading.result = Result::kConnect;
    const Manifest manifest{"fleet.json", {Arm(k1204)}};
    const DeviceDecision device = DecideDevice(reading, "connection refused", manifest, {});
    EXPECT_EQ(device.decision, Decision::kUnreachable);
    EXPECT_EQ(device.reason, "connection refused");
    // The image is still listed, so the output can show what the device would have been offered.
    ASSERT_EQ(device.images.size(), 1u);
    EXPECT_EQ(device.images[0].decision, Decision::kUnreachable);
    EXPECT_EQ(DecisionName(device.decision), "unreachable");
}

}  // namespace
