// The settings chosen in the dialog open a real line (a pseudo-terminal) through the serial
// transport at exactly those settings.
#include <gtest/gtest.h>
#include <termios.h>

#include <QTest>

#include "io/Serial_UECP_IO_2.h"
#include "tests/tools/dialogs/DialogTestSupport.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/StringManager.h"

namespace {

namespace Ids = SerialPortDialogIds;
using Flow = SerialPortSettingsDialog::Flow;

// The transport is constructed with a frame reader, but this test looks at line settings alone, so
// whatever arrives is dropped.
class DiscardFrames : public FrameReader {
public:
    void OnFrame(const uint8_t* /*raw*/, int32_t /*count*/, AutoFrameBuffer* /*from*/) override {}
};

// One choice of settings and its expected speed. baud_rate is what the dialog offers and speed is
// the termios constant for the same rate, so the two must be changed together.
struct LineCase {
    // GoogleTest finds this by argument lookup and prints the name in failure messages instead of
    // the raw bytes of the struct.
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    int baud_rate;
    speed_t speed;
    uint8_t parity;
    uint8_t stop_bits;
    Flow flow;
};

class DialogSettingsOpenALine : public testing::TestWithParam<LineCase> {
protected:
    static void SetUpTestSuite() { COrvikTools::Initialize(0); }
};

// Selects by the entry's data, so the language of the texts does not matter. findData gives -1 for
// a missing value. A failed ASSERT leaves just this function, and the test carries on.
void Choose(QDialog& dialog, int id, int value) {
    auto* box = Control<QComboBox>(dialog, id);
    ASSERT_NE(box, nullptr);
    ASSERT_GE(box->findData(value), 0);
    box->setCurrentIndex(box->findData(value));
}

TEST_P(DialogSettingsOpenALine, AtTheChosenSettings) {
    const LineCase& c = GetParam();
    PseudoTerminal pty;
    StringManager::GetInstance().Reset();
    SerialPortSettings settings;
    const DialogRun run = RunDialog(settings, PseudoTerminal::kPtyCom, [&](QDialog& dialog) {
        Choose(dialog, Ids::kBaudRate, c.baud_rate);
        Choose(dialog, Ids::kParity, c.parity);
        Choose(dialog, Ids::kStopBits, c.stop_bits);
        Choose(dialog, Ids::kFlowControl, static_cast<int>(c.flow));
        QTest::mouseClick(Control<QPushButton>(dialog, Ids::kOk), Qt::LeftButton);
    });
    // Without a confirmed dialog the settings would still be the defaults, and the checks below
    // would say nothing about the choice.
    ASSERT_TRUE(run.result);

    DiscardFrames sink;
    Serial_UECP_IO_2 transport(&sink);
    // The default rate given here is a placeholder: the whole block is replaced by the dialog's on
    // the next line.
    SIO_ConnectionParams params(PseudoTerminal::kPtyCom, SIO_ConnectionParams::kDefaultBaudRate);
    params.dcb = settings.dcb;
    ASSERT_EQ(transport.Open(params), Result::kOk);

    // The master reports the line's settings. A pseudo-terminal forces 8 data bits and clears
    // PARENB itself; the parity choice still shows in PARODD and in input parity checking.
    termios line{};
    ASSERT_EQ(tcgetattr(pty.Master(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), c.speed);
    // Mark parity is expressed in termios as odd parity with a fixed parity bit, so PARODD is set
    // for it as well as for odd.
    EXPECT_EQ((line.c_cflag & PARODD) != 0,
              c.parity == SerialDcb::kParityOdd || c.parity == SerialDcb::kParityMark);
    EXPECT_EQ((line.c_iflag & INPCK) != 0, c.parity != SerialDcb::kParityNone);
    EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.stop_bits == SerialDcb::kTwoStopBits);
    EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.flow == Flow::kHardware);
    // Both directions must be on; a line with just one of the two flags does not pass as Xon/Xoff.
    EXPECT_EQ((line.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.flow == Flow::kXonXoff);
    if (c.flow == Flow::kXonXoff) {
        // 0x11 and 0x13 are the usual XON and XOFF characters, DC1 and DC3.
        EXPECT_EQ(line.c_cc[VSTART], 0x11);
        EXPECT_EQ(line.c_cc[VSTOP], 0x13);
    }
    transport.Close(true);
}

// Together the cases use each of the three flow controls and both one and two stop bits.
INSTANTIATE_TEST_SUITE_P(SerialPortDialog, DialogSettingsOpenALine,
                         testing::Values(LineCase{"Odd2StopHardware", 19200, B19200, SerialDcb::kParityOdd,
                                                  SerialDcb::kTwoStopBits, Flow::kHardware},
                                         LineCase{"EvenXonXoff", 115200, B115200, SerialDcb::kParityEven,
                                                  SerialDcb::kOneStopBit, Flow::kXonXoff},
                                         LineCase{"MarkNoFlow", 2400, B2400, SerialDcb::kParityMark,
                                                  SerialDcb::kOneStopBit, Flow::kNone},
                                         LineCase{"Default", 9600, B9600, SerialDcb::kParityNone,
                                                  SerialDcb::kOneStopBit, Flow::kNone}),
                         [](const testing::TestParamInfo<LineCase>& param_info) {
                             // The name becomes part of the test name, so it may hold only
                             // letters, digits and underscores and must be unique.
                             return std::string(param_info.param.name);
                         });

}  // namespace
