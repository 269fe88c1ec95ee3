/*
 * Checks the serial port block and its text form, in which each byte is written as two hex digits
 * and the pairs are joined by commas. The tests go from the default block through SetDefault() to
 * FromText(), which must either restore a block exactly or refuse the text and leave the old block
 * alone. The texts to refuse are all built by damaging the one default text, so a change of the
 * block's layout has to be made there first.
 */
#include "tools/strings/SerialPortSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 28 pairs and 27 commas make 83 characters. Numbers are stored low byte first: 80,25,00,00 is
// 0x00002580, which is 9600.
constexpr const char* kDefaultText =
    "1C,00,00,00,80,25,00,00,01,00,00,00,00,00,00,00,00,00,08,00,00,00,00,00,00,00,00,00";

TEST(SerialPortSettings, DefaultIs9600Baud8N1) {
    const SerialPortSettings settings;
    EXPECT_EQ(settings.ToText(), kDefaultText);
    EXPECT_EQ(settings.ToText().size(), SerialPortSettings::kTextChars);
    EXPECT_EQ(settings.dcb.baud_rate, 9600u);
    EXPECT_EQ(settings.dcb.byte_size, 8);
    EXPECT_EQ(settings.dcb.parity, SerialDcb::kParityNone);
    EXPECT_EQ(settings.dcb.stop_bits, SerialDcb::kOneStopBit);
}

TEST(SerialPortSettings, SetDefaultRebuildsTheWholeBlock) {
    SerialPortSettings settings;
    settings.dcb.parity = SerialDcb::kParityEven;
    // Changed along with the parity to show that SetDefault() resets fields other than the baud
    // rate.
    settings.dcb.xon_char = 0x11;
    EXPECT_TRUE(settings.SetDefault(115200));
    SerialPortSettings expected;
    expected.dcb.baud_rate = 115200;
    EXPECT_EQ(settings.dcb, expected.dcb);

    EXPECT_FALSE(settings.SetDefault(0));
    // A baud rate of 0 returns false but still changes the block: everything is cleared except the
    // length.
    SerialDcb cleared;
    cleared.length = SerialDcb::kBytes;
    EXPECT_EQ(settings.dcb, cleared);
}

struct BadTextCase {
    friend void PrintTo(const BadTextCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::string text;
};

class FromTextRefuses : public testing::TestWithParam<BadTextCase> {};

TEST_P(FromTextRefuses, AndKeepsTheBlock) {
    SerialPortSettings settings;
    // Uses 19200 rather than the default rate, so a refusal that fell back to the default block
    // would be noticed.
    ASSERT_TRUE(settings.SetDefault(19200));
    const SerialDcb before = settings.dcb;
    EXPECT_FALSE(settings.FromText(GetParam().text));
    EXPECT_EQ(settings.dcb, before);
}

std::string DefaultText() {
    return kDefaultText;
}

// Each text has one fault. Pair n starts at index 3n, so 80 characters hold exactly 27 pairs,
// indexes 2 and 5 are separators, and index 10 is the second digit of the fourth pair.
INSTANTIATE_TEST_SUITE_P(
    SerialPortSettings, FromTextRefuses,
    testing::Values(BadTextCase{"27Pairs", DefaultText().substr(0, 80)},
                    BadTextCase{"29Pairs", DefaultText() + ",00"},
                    BadTextCase{"SemicolonSeparator", std::string(DefaultText()).replace(2, 1, ";")},
                    BadTextCase{"BlankSeparators", std::string(DefaultText()).replace(5, 1, " ")},
                    BadTextCase{"OddCharacter", std::string(DefaultText()).replace(10, 1, "G")},
                    BadTextCase{"TrailingSeparator", DefaultText() + ","},
                    BadTextCase{"MissingDigit", DefaultText().substr(1)}, BadTextCase{"Empty", ""}));

TEST(SerialPortSettings, FromTextRestoresWhatToTextGave) {
    SerialPortSettings edited;
    edited.dcb.baud_rate = 57600;
    edited.dcb.byte_size = 7;
    edited.dcb.parity = SerialDcb::kParityMark;
    edited.dcb.stop_bits = SerialDcb::kTwoStopBits;
    edited.dcb.flags |= SerialDcb::kFlagOutX | SerialDcb::kFlagInX;
    edited.dcb.xon_char = 0x11;
    edited.dcb.xoff_char = 0x13;
    // Both bytes differ and hold letters, so a lost byte shows up and the lower-case pass below
    // has something to change.
    edited.dcb.xoff_limit = 0xABCD;
    edited.dcb.reserved1 = 0xFE01;

    SerialPortSettings restored;
    ASSERT_TRUE(restored.FromText(edited.ToText()));
    EXPECT_EQ(restored.dcb, edited.dcb);
    EXPECT_EQ(restored.ToText(), edited.ToText());

    std::string lower = edited.ToText();
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    SerialPortSettings from_lower;
    ASSERT_TRUE(from_lower.FromText(lower));
    EXPECT_EQ(from_lower.dcb, edited.dcb);
}

}  // namespace
