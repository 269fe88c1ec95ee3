/*
 * Checks how option texts become settings for single devices of a simulated fleet. A parser turns
 * a text such as "odd:1286" into a selector and a value, or returns nothing and fills the error
 * text. The tests collect the results in a FleetMix, and Apply writes those whose selector holds
 * the device's index, counted from zero, into its DeviceOptions. Where two device types match the
 * same device, the one added later stands.
 */
#include "sim/FleetMix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/DeviceSettings.h"

namespace sim {
namespace {

TEST(FleetMixTest, EveryOtherDeviceOfASecondTypeWithItsOwnVersions) {
    std::string error;
    FleetMix mix;
    mix.types.push_back(*ParseDeviceTypeSetting("odd:1286", error));
    mix.types.push_back(*ParseDeviceTypeSetting("3:1300", error));  // later wins
    mix.versions.push_back(*ParseVersionSetting("ARM=1.2.0.4", error));
    mix.versions.push_back(*ParseVersionSetting("1-2:DSP=16777224", error));
    // Device 3 is odd and also named by "3:", so 1300 replaces 1286; devices 0 and 2 match neither
    // setting and keep the default 1285.
    const std::vector<uint16_t> types = {1285, 1286, 1285, 1300};
    for (int32_t i = 0; i < 4; ++i) {
        DeviceOptions device;
        mix.Apply(i, device);
        EXPECT_EQ(device.device_type, types[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(device.firmware_versions.at("ARM"), 0x01020004u) << i;
        EXPECT_EQ(device.firmware_versions.count("DSP"), (i == 1 || i == 2) ? 1u : 0u) << i;
    }
    DeviceOptions device;
    mix.Apply(1, device);
    const DeviceSettings settings(device.serial_no, device.device_type, device.firmware_versions);
    EXPECT_EQ(settings.FirmwareVersion("ARM"), 0x01020004u);
    EXPECT_EQ(settings.FirmwareVersion("DSP"), 16777224u);
    EXPECT_EQ(settings.FirmwareVersion("FPGA"), 0x01000004u);  // the default stays
}

TEST(FleetMixTest, SelectorsNameTheirDevices) {
    std::string error;
    const DeviceSelector even = ParseDeviceTypeSetting("even:1", error)->devices;
    const DeviceSelector range = ParseDeviceTypeSetting("2-4:1", error)->devices;
    // With no selector in front, a setting holds for the whole fleet.
    const DeviceSelector all = ParseDeviceTypeSetting("1", error)->devices;
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(even.Contains(i), i % 2 == 0) << i;
        EXPECT_EQ(range.Contains(i), i >= 2 && i <= 4) << i;
        EXPECT_TRUE(all.Contains(i)) << i;
    }
}

TEST(FleetMixTest, ABadSettingIsRefusedWithWhatIsWrong) {
    // 65536 is one past what 16 bits hold, and 4-2 is a range that runs backwards.
    const std::vector<std::string> types = {"", "x", "65536", "odd:", "1-:5", "4-2:5", "many:5", "-1"};
    for (const std::string& text : types) {
        std::string error;
        EXPECT_FALSE(ParseDeviceTypeSetting(text, error).has_value()) << text;
        EXPECT_NE(error.find("'" + text + "'"), std::string::npos) << error;
    }
    // A dotted version needs exactly four parts, each within 0 to 255, and 4294967296 is 2^32, one
    // past the largest 32-bit word.
    const std::vector<std::string> versions = {
        "ARM",          "ARM=",       "XYZ=1",  "ARM=1.2.0",       "ARM=1.2.0.256",
        "ARM=1.2.0.4.", "ARM=1..0.4", "ARM=-1", "odd:ARM=1.2.x.4", "ARM=4294967296"};
    for (const std::string& text : versions) {
        std::string error;
        EXPECT_FALSE(ParseVersionSetting(text, error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(FleetMixTest, ChosenDevicesFailEachInItsOwnWay) {
    std::string error;
    FleetMix mix;
    // A bare device-error stands for code -11 at 50 percent, and "4-5" includes both ends. No text
    // names device 0, so it shows that a device outside the selectors keeps its defaults.
    for (const char* text : {"1:device-error", "2:device-error=7@20", "3:never-back", "4-5:refuse=2"}) {
        const std::optional<FailureSetting> failure = ParseFailureSetting(text, error);
        ASSERT_TRUE(failure.has_value()) << text << ": " << error;
        mix.failures.push_back(*failure);
    }
    std::vector<DeviceOptions> devices(6);
    for (int32_t i = 0; i < 6; ++i) {
        mix.Apply(i, devices[static_cast<size_t>(i)]);
    }
    EXPECT_FALSE(devices[0].faults.device_error.has_value());
    EXPECT_FALSE(devices[0].faults.never_back);
    EXPECT_EQ(devices[0].faults.refuse_connections, 0);
    ASSERT_TRUE(devices[1].faults.device_error.has_value());
    EXPECT_EQ(devices[1].faults.device_error->error_code, -11);
    EXPECT_EQ(devices[1].faults.device_error->percent, 50);
    ASSERT_TRUE(devices[2].faults.device_error.has_value());
    EXPECT_EQ(devices[2].faults.device_error->error_code, 7);
    EXPECT_EQ(devices[2].faults.device_error->percent, 20);
    EXPECT_TRUE(devices[3].faults.never_back);
    EXPECT_EQ(devices[4].faults.refuse_connections, 2);
    EXPECT_EQ(devices[5].faults.refuse_connections, 2);
}

TEST(FleetMixTest, AFailureThatIsNoneOfTheKindsIsRefused) {
    // Each kind has its own form: refuse needs a count above zero, never-back takes no value, and
    // a device-error code must bring its percentage after an @.
    for (const std::string text : {"", "crash", "refuse", "refuse=0", "refuse=x", "never-back=1",
                                   "device-error=7", "odd-ones:never-back", "1-:refuse=2"}) {
        std::string error;
        EXPECT_FALSE(ParseFailureSetting(text, error).has_value()) << text;
        EXPECT_NE(error.find("'" + text + "'"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace sim
