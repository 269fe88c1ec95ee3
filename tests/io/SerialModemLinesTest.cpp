/*
 * Checks how the DTR and RTS control fields of a settings block turn into modem-line changes, and
 * how those changes are passed to the driver. The first suite compares the masks worked out from a
 * block; the second applies fixed masks while FakeModemControl records the requests and can fail
 * them with a chosen errno. No serial device is needed.
 */
#include "io/SerialModemLines.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <ostream>
#include <vector>

#include "tests/io/FakeModemControl.h"

namespace {

SerialDcb BlockWith(uint32_t dtr, uint32_t rts) {
    SerialDcb dcb = DefaultSerialDcb(9600);
    // The default flags leave both control fields clear, so OR-ing in the shifted values is enough
    // to set them.
    dcb.flags |= (dtr << SerialDcb::kDtrControlShift) | (rts << SerialDcb::kRtsControlShift);
    return dcb;
}

struct LinesCase {
    friend void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    uint32_t dtr;
    uint32_t rts;
    // The first mask lists lines to raise and the second lines to drop; a line in neither mask is
    // left as it is.
    ModemLines lines;
};

class SerialModemLinesFromBlock : public testing::TestWithParam<LinesCase> {};

TEST_P(SerialModemLinesFromBlock, RaiseOrDropWhatTheBlockSets) {
    const LinesCase& c = GetParam();
    EXPECT_EQ(SerialDcbModemLines(BlockWith(c.dtr, c.rts)), c.lines);
}

constexpr uint32_t kOff = SerialDcb::kControlDisable;
constexpr uint32_t kOn = SerialDcb::kControlEnable;
constexpr uint32_t kHandshake = SerialDcb::kControlHandshake;

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialModemLinesFromBlock,
    testing::Values(
        // The default block, built from "baud=... parity=N data=8 stop=1", disables both.
        LinesCase{"DefaultBlockDropsBoth", kOff, kOff, {0, TIOCM_DTR | TIOCM_RTS}},
        LinesCase{"BothEnabled", kOn, kOn, {TIOCM_DTR | TIOCM_RTS, 0}},
        LinesCase{"DtrOnRtsOff", kOn, kOff, {TIOCM_DTR, TIOCM_RTS}},
        LinesCase{"DtrOffRtsOn", kOff, kOn, {TIOCM_RTS, TIOCM_DTR}},
        // The tty's hardware flow control drives RTS; the handshake and toggle settings that
        // a tty cannot take never reach an open line.
        LinesCase{"RtsHandshakeLeftToTheTty", kOn, kHandshake, {TIOCM_DTR, 0}},
        LinesCase{"UnmappableSettingsTouchNothing", kHandshake, SerialDcb::kControlToggle, {0, 0}}),
    [](const testing::TestParamInfo<LinesCase>& case_info) { return case_info.param.name; });

struct ApplyCase {
    friend void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    // 0 lets the requests succeed; another value is the error they fail with.
    int fail_errno;
    bool applied;
};

class ApplyingModemLines : public testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyingModemLines, RaisesThenDropsAndToleratesLinesWithoutModemControl) {
    const FakeModemControl fake(GetParam().fail_errno);
    EXPECT_EQ(ApplyModemLines(3, {TIOCM_DTR, TIOCM_RTS}), GetParam().applied);
    const std::vector<FakeModemControl::Call> both = {{TIOCMBIS, TIOCM_DTR}, {TIOCMBIC, TIOCM_RTS}};
    const std::vector<FakeModemControl::Call> first = {{TIOCMBIS, TIOCM_DTR}};
    // Raising comes before dropping. ENOTTY and EINVAL mean the line has no such signals, so the
    // second request is still made; after EIO the work stops at the first.
    EXPECT_EQ(fake.Calls(), GetParam().applied ? both : first);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyingModemLines,
                         testing::Values(ApplyCase{"Set", 0, true}, ApplyCase{"PseudoTerminal", ENOTTY, true},
                                         ApplyCase{"NoSuchSignals", EINVAL, true},
                                         ApplyCase{"DeviceGone", EIO, false}),
                         [](const testing::TestParamInfo<ApplyCase>& case_info) {
                             return case_info.param.name;
                         });

TEST(ApplyingModemLines, NothingToChangeMakesNoCall) {
    const FakeModemControl fake;
    // With both masks 0 there is nothing to ask of the driver, and that counts as success.
    EXPECT_TRUE(ApplyModemLines(3, {}));
    EXPECT_TRUE(fake.Calls().empty());
}

}  // namespace
