/*
 * Checks the way from a serial line named on the command line to the parameters it is opened with.
 * The path must lead to a terminal device, the settings text is read into a control block, and
 * flow control is then applied to that same block. The path check and the settings reader return
 * the refusal as text, empty when all is well.
 */
#include "cli/request/SerialLine.h"

#include <gtest/gtest.h>

#include <string>

#include "io/SerialDevicePath.h"
#include "tests/support/PseudoTerminal.h"

namespace {

struct LineCase {
    std::string device;
    std::string refusal;
};

TEST(SerialLineTest, OnlyATerminalDeviceIsASerialLine) {
    constexpr int kCom = 1;
    // Held until the test ends, because the one accepted row names this terminal's device.
    const testsupport::PseudoTerminal pair(kCom);
    const std::string terminal = SerialDevicePath(kCom);
    const LineCase cases[] = {
        {"/dev/null", "not a serial line: /dev/null is no terminal device"},
        {"/dev/zero", "not a serial line: /dev/zero is no terminal device"},
        {"/", "not a serial line: /"},
        {"/no/such/line", "serial line not found: /no/such/line"},
        {terminal, ""},
    };
    for (const LineCase& line : cases) {
        EXPECT_EQ(CheckSerialLine(SerialLine{line.device}), line.refusal) << line.device;
    }
}

// The defaults serve the refused rows, whose loop pass ends before these fields are compared.
struct SettingsCase {
    std::string text;
    bool read;
    uint32_t rate = 0;
    uint8_t data_bits = 0;
    uint8_t parity = SerialDcb::kParityNone;
    uint8_t stop_bits = SerialDcb::kOneStopBit;
};

TEST(SerialLineTest, LineSettingsAreRateDataParityAndStopOnTheDefaultBlock) {
    // The parity letter is read in either case, as 7e2 shows. Nine data bits and 1.5 stop bits are
    // refused.
    const SettingsCase cases[] = {
        {"115200,8N1", true, 115200, 8, SerialDcb::kParityNone, SerialDcb::kOneStopBit},
        {"9600,7e2", true, 9600, 7, SerialDcb::kParityEven, SerialDcb::kTwoStopBits},
        {"19200,5O1", true, 19200, 5, SerialDcb::kParityOdd, SerialDcb::kOneStopBit},
        {"38400,8M1", true, 38400, 8, SerialDcb::kParityMark, SerialDcb::kOneStopBit},
        {"57600,6S2", true, 57600, 6, SerialDcb::kParitySpace, SerialDcb::kTwoStopBits},
        {"115200", false},
        {"115200,", false},
        {",8N1", false},
        {"fast,8N1", false},
        {"-1,8N1", false},
        {"115200,9N1", false},
        {"115200,8X1", false},
        {"115200,8N3", false},
        {"115200,8N1.5", false},
        {"115200,8N.", false},
    };
    for (const SettingsCase& c : cases) {
        SerialDcb dcb = DefaultSerialDcb(SIO_ConnectionParams::kDefaultBaudRate);
        // Kept to show that a refused text changes nothing, even where its first parts were good:
        // in "115200,8X1" only the parity is wrong, yet the rate must not be stored either.
        const SerialDcb before = dcb;
        EXPECT_EQ(ReadLineSettings(c.text, dcb).empty(), c.read) << c.text;
        if (!c.read) {
            EXPECT_EQ(dcb, before) << c.text;
            continue;
        }
        EXPECT_EQ(dcb.baud_rate, c.rate) << c.text;
        EXPECT_EQ(dcb.byte_size, c.data_bits) << c.text;
        EXPECT_EQ(dcb.parity, c.parity) << c.text;
        EXPECT_EQ(dcb.stop_bits, c.stop_bits) << c.text;
        // The parity check flag has to follow the parity: set for even, odd, mark and space, clear
        // for none.
        EXPECT_EQ((dcb.flags & SerialDcb::kFlagParityCheck) != 0, c.parity != SerialDcb::kParityNone)
            << c.text;
    }
}

TEST(SerialLineTest, FlowNamesAndTheBlockTheLineIsOpenedWith) {
    EXPECT_EQ(ReadFlow("none"), SerialFlow::kNone);
    EXPECT_EQ(ReadFlow("xon"), SerialFlow::kXonXoff);
    EXPECT_EQ(ReadFlow("rts"), SerialFlow::kHardware);
    // Flow names must be in lower case, unlike the parity letter.
    EXPECT_FALSE(ReadFlow("RTS").has_value());
    EXPECT_FALSE(ReadFlow("").has_value());

    SerialLine line{"/dev/ttyS0"};
    ASSERT_EQ(ReadLineSettings("19200,7E2", line.dcb), "");
    // Applied after the settings, on the same block, so the block handed on must carry both the
    // 19200 baud and the hardware flow control.
    ApplySerialFlow(SerialFlow::kHardware, line.dcb);
    const SIO_ConnectionParams params = UseSerialLine(line);
    EXPECT_EQ(params.dcb, line.dcb);
    EXPECT_EQ(params.dcb.baud_rate, 19200U);
    EXPECT_EQ(SerialFlowOf(params.dcb), SerialFlow::kHardware);
}

}  // namespace
