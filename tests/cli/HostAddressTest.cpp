/*
 * Checks how a HOST[:PORT] text becomes a DeviceAddress, how that address is named to the user,
 * and how a device listed twice is found. ReadHostAddress returns an empty string on success and
 * otherwise the refusal, and it gets the default port as text. Whether the port was given or taken
 * from the default stays known in the address, which Named and DefaultPortLine show.
 */
#include "cli/request/HostAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An empty refusal marks a case that must be accepted; only then is label compared.
struct Address {
    std::string text;
    std::string label;    // host:port read, when accepted
    std::string refusal;  // part of the refusal, when refused
};

TEST(HostAddressTest, ReadsHostAndPortAndRefusesWhatIsNone) {
    // Ports 1 and 65535 are the accepted ends of the range, 0 and 65536 the refused neighbours. A
    // port is digits only, so a sign or a space before it is refused. IPv6 spellings get their own
    // refusal, although "::1" also has more than one ':'.
    const std::vector<Address> cases = {
        {"10.0.0.1", "10.0.0.1:6666", ""},
        {"dev-2.plant_a.example:7000", "dev-2.plant_a.example:7000", ""},
        {"h:0", "", "invalid port: 0 (no device listens on port 0)"},
        {"127.0.0.1:0", "", "invalid port: 0"},
        {"h:1", "h:1", ""},
        {".", "", "\".\" is not HOST[:PORT]: a host has at least one letter or digit"},
        {"-.-:6666", "", "a host has at least one letter or digit"},
        {"http://10.0.0.1:6666", "", "\"http://10.0.0.1:6666\" is not HOST[:PORT]: it has more than one ':'"},
        {"a:b:c", "", "is not HOST[:PORT]"},
        {"h:65535", "h:65535", ""},
        {"h:65536", "", "invalid port: 65536"},
        {"h:", "", "invalid port: \"\" is not a number"},
        {"h:+80", "", "invalid port: \"+80\" is not a number"},
        {"h: 80", "", "invalid port: \" 80\" is not a number"},
        {":80", "", "no host in \":80\""},
        {"10.0.0.1 6666", "", "\"10.0.0.1 6666\" is not HOST[:PORT]"},
        {"http://h", "", "invalid port: \"//h\" is not a number"},
        {"h\x1b[2J", "", "is not HOST[:PORT]"},
        {"::1", "", "\"::1\" is an IPv6 address; devices are reached over IPv4 only"},
        {"fe80::1%eth0", "", "is an IPv6 address"},
        {"[::1]:6666", "", "is an IPv6 address"},
        {"[10.0.0.1]", "", "is an IPv6 address"},
    };
    for (const Address& c : cases) {
        // A new address for each case, so nothing from an earlier text can pass as this one's
        // result.
        DeviceAddress address;
        const std::string refusal = ReadHostAddress(c.text, "6666", address);
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "") << c.text;
            EXPECT_EQ(address.Label(), c.label) << c.text;
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.text << ": " << refusal;
        }
    }
}

// A port taken without being given is said where the device is first named.
TEST(HostAddressTest, AHostWithoutAPortIsNamedWithTheDefaultPort) {
    DeviceAddress bare;
    ASSERT_EQ(ReadHostAddress("127.0.0.1", "6666", bare), "");
    DeviceAddress given;
    ASSERT_EQ(ReadHostAddress("127.0.0.1:6666", "6666", given), "");
    // Label has the same form for both addresses; only Named tells that the port was not given.
    EXPECT_EQ(bare.Named(), "127.0.0.1:6666 (default port)");
    EXPECT_EQ(bare.Label(), "127.0.0.1:6666");
    EXPECT_EQ(given.Named(), "127.0.0.1:6666");
    EXPECT_EQ(DefaultPortLine({bare}), "device: 127.0.0.1:6666 (default port)\n");
    EXPECT_EQ(DefaultPortLine({given}), "");
    // Several devices are summed up in one line instead of one line each. The count goes by
    // entries, so bare counts twice: 2 of 3.
    EXPECT_EQ(DefaultPortLine({bare, given, bare}),
              "2 of 3 devices given without a port: the default port 6666\n");
}

struct Listing {
    std::vector<std::string> texts;
    bool twice;
};

TEST(HostAddressTest, FindsADeviceListedTwiceInAnySpelling) {
    const std::vector<Listing> cases = {
        {{"10.0.0.1", "10.0.0.2"}, false},     {{"10.0.0.1:6666", "10.0.0.1:6667"}, false},
        {{"10.0.0.1", "10.0.0.1:6666"}, true}, {{"10.0.0.1:6666", "10.0.0.1:06666"}, true},
        {{"127.0.0.1", "127.1"}, true},        {{"Device.Example", "device.example."}, true},
        {{"a", "b", "c", "B"}, true},
    };
    for (const Listing& c : cases) {
        std::vector<DeviceAddress> devices;
        for (const std::string& text : c.texts) {
            DeviceAddress address;
            ASSERT_EQ(ReadHostAddress(text, "6666", address), "") << text;
            address.origin = "--host";
            devices.push_back(address);
        }
        const std::string refusal = FindDeviceListedTwice(devices);
        // An empty refusal means no device is listed twice, hence the negation before the
        // comparison.
        EXPECT_EQ(!refusal.empty(), c.twice) << c.texts.back() << ": " << refusal;
    }
}

}  // namespace
