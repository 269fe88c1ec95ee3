/*
 * Pins the text forms that the simulator's option parsers accept and refuse. Each parser returns
 * an optional value and takes a string for the reason of a refusal. FleetSerialNo works the other
 * way round and builds one device's serial number from the fleet's first one and an index.
 */
#include "sim/OptionText.h"

#include <gtest/gtest.h>

#include "sim/SimServer.h"

namespace sim {
namespace {

TEST(OptionTextTest, ListenAddressNeedsHostAndPortInRange) {
    std::string error;
    const auto address = ParseListenAddress("127.0.0.1:0", error);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->host, "127.0.0.1");
    // Port 0 has to pass, since by socket convention it asks the system for a free port.
    EXPECT_EQ(address->port, 0);
    for (const char* bad : {"127.0.0.1", ":6666", "localhost:65536", "localhost:-1", "localhost:66x"}) {
        EXPECT_FALSE(ParseListenAddress(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(OptionTextTest, NackFaultTakesItemCodeAndOptionalCount) {
    std::string error;
    auto nack = ParseNackFault("2000007:5", error);
    ASSERT_TRUE(nack);
    EXPECT_EQ(nack->data_id, 2000007U);
    EXPECT_EQ(nack->ack_code, 5);
    EXPECT_EQ(nack->count, 1);
    nack = ParseNackFault("20:255:3", error);
    ASSERT_TRUE(nack);
    EXPECT_EQ(nack->count, 3);
    // Codes 0 and 256 lie just outside the range. A count may be left out, which means one, but a
    // count of zero is refused.
    for (const char* bad : {"20", "20:0", "20:256", "20:5:0", "x:5", "20:5:3:1"}) {
        EXPECT_FALSE(ParseNackFault(bad, error)) << bad;
    }
    // The command line puts the option's name in front; the text does not repeat it.
    ParseNackFault("20:0", error);
    EXPECT_EQ(error, "'20:0': '0' is outside 1 to 255");
}

TEST(OptionTextTest, DeviceErrorFaultTakesNonZeroCodeAndPercent) {
    std::string error;
    const auto fault = ParseDeviceErrorFault("-11@40", error);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->error_code, -11);
    EXPECT_EQ(fault->percent, 40);
    for (const char* bad : {"0@10", "5@101", "5", "@5", "5@"}) {
        EXPECT_FALSE(ParseDeviceErrorFault(bad, error)) << bad;
    }
}

TEST(OptionTextTest, SwapFaultTakesAConnectionASerialNumberAndMaybeAType) {
    std::string error;
    const auto swap = ParseSwapFault("2:005.000777", error);
    ASSERT_TRUE(swap) << error;
    EXPECT_EQ(swap->from_connection, 2);
    EXPECT_EQ(swap->serial_no, "005.000777");
    EXPECT_FALSE(swap->device_type);
    const auto typed = ParseSwapFault("1:X:1542", error);
    ASSERT_TRUE(typed) << error;
    EXPECT_EQ(typed->device_type, std::optional<uint16_t>(1542));
    // Connections count from 1, so "0:S" is refused. A second colon promises a type, so "2:S:"
    // fails although the type itself is optional.
    for (const char* bad : {"2", "2:", "0:S", "x:S", "2:S:", "2:S:65536", "2:S:t"}) {
        EXPECT_FALSE(ParseSwapFault(bad, error)) << bad;
    }
}

TEST(OptionTextTest, FleetSerialNumbersCountUp) {
    // The digits at the end count up by the index and keep their leading zeros, but grow when they
    // must, as 99 does to 100. A text without digits at its end gets a dash and the index instead.
    EXPECT_EQ(FleetSerialNo("005.000001", 0), "005.000001");
    EXPECT_EQ(FleetSerialNo("005.000001", 2), "005.000003");
    EXPECT_EQ(FleetSerialNo("AB99", 1), "AB100");
    EXPECT_EQ(FleetSerialNo("QDM", 3), "QDM-3");
}

}  // namespace
}  // namespace sim
