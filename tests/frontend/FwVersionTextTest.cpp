/*
 * Checks the conversion between a 32-bit version and its dotted text in both directions, and the
 * form that adds the raw number. Each pair of the first table must survive the round trip.
 */
#include "frontend/FwVersionText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct VersionCase {
    uint32_t raw;
    const char* text;
};

TEST(FwVersionTextTest, ReadsOneVersionPartPerByteMostSignificantFirst) {
    const VersionCase cases[] = {
        {16908295, "1.2.0.7"},  // 0x01020007, as a device reports its main program
        {0, "0.0.0.0"},
        {0xFFFFFFFF, "255.255.255.255"},
        {0x0A000100, "10.0.1.0"},
    };
    // 0x0A000100 splits into the bytes 10, 0, 1 and 0; zero parts are written out too.
    for (const VersionCase& c : cases) {
        EXPECT_EQ(FwVersionText(c.raw), c.text) << c.raw;
        EXPECT_EQ(ParseFwVersionText(c.text), c.raw) << c.text;
    }
}

TEST(FwVersionTextTest, ReadingRefusesAnythingButFourPartsOfOneByte) {
    // 256 exceeds a byte, 0004 has too many digits, and blanks or signs are not skipped.
    for (const char* text : {"", "1.2.0", "1.2.0.4.5", "1.2.0.256", "1..0.4", "1.2.0.4 ", " 1.2.0.4",
                             "1.2.0.x", "-1.2.0.4", "1.2.0.0004", "16908292", "1.2.0.4."}) {
        EXPECT_FALSE(ParseFwVersionText(text).has_value()) << text;
    }
}

TEST(FwVersionTextTest, TheFullFormKeepsTheDevicesNumberBeside) {
    EXPECT_EQ(FwVersionWithRaw(16908295), "1.2.0.7 (16908295)");
}

}  // namespace
