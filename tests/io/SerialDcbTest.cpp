/*
 * Checks a 28-byte block of serial settings from three sides: its byte layout, the text
 * definitions that edit it, and its translation into a termios. The tests start from
 * DefaultSerialDcb, change a few fields and compare the outcome, so a failure points at the
 * setting that was changed. Refusals are tested beside successes, because the text builder and the
 * byte reader must both leave the target block untouched when they fail. A last test covers the
 * step from a COM number to a device path.
 */
#include "io/SerialDcb.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <string>

#include "io/SerialDevicePath.h"
#include "io/SerialTermios.h"

namespace {

TEST(SerialDcb, DefaultBlockTextForm) {
    const SerialDcb dcb = DefaultSerialDcb(9600);
    const std::string text = dcb.ToBytes().ToHexText();
    // 28 bytes print as two hex digits each with a comma between neighbours: 28 * 2 + 27 = 83
    // characters.
    EXPECT_EQ(text.size(), 83u);
    // The first four bytes are the block's own length, 0x1C = 28, and the next four the rate, 9600
    // = 0x2580, both low byte first. Searching backwards from position 0 can match only at the
    // start, so this is a prefix test.
    EXPECT_EQ(text.rfind("1C,00,00,00,80,25,00,00", 0), 0u) << text;
    EXPECT_EQ(dcb.byte_size, 8);
    EXPECT_EQ(dcb.parity, SerialDcb::kParityNone);
    EXPECT_EQ(dcb.stop_bits, SerialDcb::kOneStopBit);
    EXPECT_EQ(dcb.flags, SerialDcb::kFlagBinary);  // no parity check, no flow control
}

TEST(SerialDcb, BytesRoundTripAndFieldOffsets) {
    SerialDcb dcb = DefaultSerialDcb(115200);
    // The two halves differ, so swapped bytes would show at offsets 14 and 15.
    dcb.xon_limit = 0x1234;
    dcb.xon_char = 0x11;
    dcb.evt_char = 0x7E;
    const ByteBuffer bytes = dcb.ToBytes();
    ASSERT_EQ(bytes.Size(), SerialDcb::kBytes);
    EXPECT_EQ(bytes.Data()[4], 0x00);  // 115200 = 0x0001C200, little-endian
    EXPECT_EQ(bytes.Data()[5], 0xC2);
    EXPECT_EQ(bytes.Data()[6], 0x01);
    EXPECT_EQ(bytes.Data()[14], 0x34);
    EXPECT_EQ(bytes.Data()[15], 0x12);
    EXPECT_EQ(bytes.Data()[18], 8);
    EXPECT_EQ(bytes.Data()[21], 0x11);
    EXPECT_EQ(bytes.Data()[25], 0x7E);

    SerialDcb back;
    ASSERT_TRUE(back.FromBytes(bytes));
    EXPECT_EQ(back, dcb);

    // One byte short and one byte long are both refused, and the block keeps what the good read
    // gave it.
    const SerialDcb kept = back;
    EXPECT_FALSE(back.FromBytes(ByteBuffer(27)));
    EXPECT_FALSE(back.FromBytes(ByteBuffer(29)));
    EXPECT_EQ(back, kept);
}

struct DefinitionCase {
    // GoogleTest finds this by argument-dependent lookup and prints the definition text in failure
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const DefinitionCase& c, std::ostream* out) { *out << c.definition; }
    const char* definition;
    bool accepted;
    // The expected values from here on are read only for accepted rows; refused rows return before
    // them and fill them with zeros.
    uint32_t baud;
    uint8_t data;
    uint8_t parity;
    uint8_t stop;
};

class SerialDcbDefinition : public testing::TestWithParam<DefinitionCase> {};

TEST_P(SerialDcbDefinition, BuildsOrLeavesUnchanged) {
    const DefinitionCase& c = GetParam();
    SerialDcb dcb = DefaultSerialDcb(9600);
    const SerialDcb before = dcb;
    EXPECT_EQ(BuildSerialDcb(c.definition, dcb), c.accepted) << c.definition;
    if (!c.accepted) {
        EXPECT_EQ(dcb, before);
        return;
    }
    EXPECT_EQ(dcb.baud_rate, c.baud);
    EXPECT_EQ(dcb.byte_size, c.data);
    EXPECT_EQ(dcb.parity, c.parity);
    EXPECT_EQ(dcb.stop_bits, c.stop);
    // The accepted rows all name a parity, so the flag must have been switched on by the builder:
    // the default block starts without it.
    EXPECT_EQ((dcb.flags & SerialDcb::kFlagParityCheck) != 0, c.parity != SerialDcb::kParityNone);
}

// Keys and parity letters match in either case, and a key that is left out keeps its default:
// "BAUD=1200  Parity=o" still has 8 data bits. The last number is the stored stop code, not a
// count of bits: 0 for one stop bit, 1 for 1.5 and 2 for two.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialDcbDefinition,
    testing::Values(DefinitionCase{"baud=19200 parity=E data=7 stop=2", true, 19200, 7,
                                   SerialDcb::kParityEven, 2},
                    DefinitionCase{"BAUD=1200  Parity=o", true, 1200, 8, SerialDcb::kParityOdd, 0},
                    DefinitionCase{"stop=1.5 parity=M", true, 9600, 8, SerialDcb::kParityMark, 1},
                    DefinitionCase{"parity=s data=5", true, 9600, 5, SerialDcb::kParitySpace, 0},
                    DefinitionCase{"baud=9600 parity=X", false, 0, 0, 0, 0},
                    DefinitionCase{"baud=fast", false, 0, 0, 0, 0},
                    DefinitionCase{"baud=0", false, 0, 0, 0, 0}, DefinitionCase{"data=9", false, 0, 0, 0, 0},
                    DefinitionCase{"stop=3", false, 0, 0, 0, 0},
                    DefinitionCase{"speed=9600", false, 0, 0, 0, 0},
                    DefinitionCase{"baud9600", false, 0, 0, 0, 0}, DefinitionCase{"", false, 0, 0, 0, 0}));

struct TermiosCase {
    friend void PrintTo(const TermiosCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    // A lambda without captures converts to this plain pointer, so each row can carry its own edit
    // of the default block.
    void (*change)(SerialDcb&);
    bool supported;
};

class SerialDcbTermios : public testing::TestWithParam<TermiosCase> {};

TEST_P(SerialDcbTermios, SupportedOrRefused) {
    SerialDcb dcb = DefaultSerialDcb(9600);
    GetParam().change(dcb);
    termios settings{};
    EXPECT_EQ(SerialDcbToTermios(dcb, settings), GetParam().supported);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialDcbTermios,
    testing::Values(
        TermiosCase{"Default", [](SerialDcb&) {}, true},
        TermiosCase{"Rate4000000", [](SerialDcb& d) { d.baud_rate = 4000000; }, true},
        TermiosCase{"RtsCtsFlow", [](SerialDcb& d) { d.flags |= SerialDcb::kFlagOutxCtsFlow; }, true},
        TermiosCase{"XonXoff",
                    [](SerialDcb& d) {
                        // Software flow control needs two different characters. The XonEqualsXoff
                        // row turns it on without setting them and is refused.
                        d.flags |= SerialDcb::kFlagOutX | SerialDcb::kFlagInX;
                        d.xon_char = 0x11;
                        d.xoff_char = 0x13;
                    },
                    true},
        TermiosCase{"NonStandardRate", [](SerialDcb& d) { d.baud_rate = 14400; }, false},
        TermiosCase{"FourDataBits", [](SerialDcb& d) { d.byte_size = 4; }, false},
        TermiosCase{"UnknownParity", [](SerialDcb& d) { d.parity = 5; }, false},
        TermiosCase{"OneAndHalfStopBits", [](SerialDcb& d) { d.stop_bits = SerialDcb::kOne5StopBits; },
                    false},
        TermiosCase{
            "RtsHandshake",
            [](SerialDcb& d) { d.flags |= SerialDcb::kControlHandshake << SerialDcb::kRtsControlShift; },
            true},
        TermiosCase{"DsrFlow", [](SerialDcb& d) { d.flags |= SerialDcb::kFlagOutxDsrFlow; }, false},
        TermiosCase{
            "DtrHandshake",
            [](SerialDcb& d) { d.flags |= SerialDcb::kControlHandshake << SerialDcb::kDtrControlShift; },
            false},
        TermiosCase{"RtsToggle",
                    [](SerialDcb& d) { d.flags |= SerialDcb::kControlToggle << SerialDcb::kRtsControlShift; },
                    false},
        TermiosCase{"XonEqualsXoff", [](SerialDcb& d) { d.flags |= SerialDcb::kFlagOutX; }, false}),
    [](const testing::TestParamInfo<TermiosCase>& case_info) { return case_info.param.name; });

TEST(SerialDcb, TermiosCarriesTheLineSettings) {
    SerialDcb dcb = DefaultSerialDcb(19200);
    // The definition does not name a rate, so the 19200 set above must survive it and reach the
    // termios.
    ASSERT_TRUE(BuildSerialDcb("parity=O data=7 stop=2", dcb));
    termios settings{};
    ASSERT_TRUE(SerialDcbToTermios(dcb, settings));
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));
    // CSIZE masks a field of several bits, so the masked value is compared as a whole; a non-zero
    // test would also accept CS6 or CS8.
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_NE(settings.c_cflag & PARENB, 0u);
    EXPECT_NE(settings.c_cflag & PARODD, 0u);
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
    EXPECT_NE(settings.c_iflag & INPCK, 0u);
    // Canonical mode would hold input back until a line end, and echo would send received bytes
    // back to the device.
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
}

TEST(SerialDcb, CtsFlowAndRtsHandshakeAreOneSwitchOnATty) {
    for (const uint32_t flag :
         {SerialDcb::kFlagOutxCtsFlow, SerialDcb::kControlHandshake << SerialDcb::kRtsControlShift}) {
        SerialDcb dcb = DefaultSerialDcb(9600);
        termios settings{};
        // The switch is seen off first, so finding it on below can only come from the added flag.
        ASSERT_TRUE(SerialDcbToTermios(dcb, settings));
        EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
        dcb.flags |= flag;
        ASSERT_TRUE(SerialDcbToTermios(dcb, settings));
        EXPECT_NE(settings.c_cflag & CRTSCTS, 0u) << flag;
    }
}

TEST(SerialDevicePath, ComNumberMapsToTtyS) {
    // COM numbers start at 1 and ttyS numbers at 0, so the path uses the number less one.
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(3), "/dev/ttyS2");
}

}  // namespace
