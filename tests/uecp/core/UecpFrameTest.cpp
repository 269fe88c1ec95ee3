/*
 * Tests the UECP frame codec in both directions: messages are built into wire bytes, and wire
 * bytes, intact or damaged, are parsed back. On the wire a frame is 0xFE, two address bytes,
 * sequence, message length, message, two CRC bytes and 0xFF, with stuffing applied between the
 * delimiters. Stuffing and CRC are also tested alone and against fixed values, since a round trip
 * does not show an error that building and parsing share. Random data comes from fixed seeds.
 */
#include "uecp/core/UecpFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads hex numbers separated by blanks until the text ends or a token is not hex, so "18 00"
// gives two bytes and an empty text gives none.
Bytes FromHex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

Bytes Build(const UECPMessage& message, uint8_t sequence) {
    std::array<uint8_t, Uecp::kMaxStuffedFrame> out{};
    const int32_t length = BuildFrame(message, sequence, out.data());
    return Bytes(out.begin(), out.begin() + length);
}

void SetMessage(UECPMessage& message, const Bytes& msg) {
    std::copy(msg.begin(), msg.end(), message.data.begin());
    message.length = static_cast<int32_t>(msg.size());
}

Bytes MessageBytes(const FrameData& frame) {
    return frame.Size() == 0 ? Bytes{} : Bytes(frame.Data(), frame.Data() + frame.Size());
}

// Parses from a heap block of exactly the given size, so a sanitizer sees any overread.
std::unique_ptr<FrameData> Parse(const Bytes& raw) {
    // Even for zero bytes this gives a non-null pointer, so an empty input reaches the parser
    // differently from a null one.
    auto exact = std::make_unique<uint8_t[]>(raw.size());
    std::copy(raw.begin(), raw.end(), exact.get());
    return ParseFrame(exact.get(), static_cast<int32_t>(raw.size()));
}

Bytes Stuff(const Bytes& frame) {
    std::array<uint8_t, Uecp::kMaxStuffedFrame> out{};
    const int32_t length = StuffFrame(frame.data(), static_cast<int32_t>(frame.size()), out.data());
    return Bytes(out.begin(), out.begin() + length);
}

Bytes Unstuff(const Bytes& raw) {
    Bytes out(raw.size());
    const int32_t length = UnstuffFrame(raw.data(), static_cast<int32_t>(raw.size()), out.data());
    out.resize(static_cast<size_t>(length));
    return out;
}

TEST(UecpCrc, MatchesPublishedCheckValues) {
    const std::string digits = "123456789";
    const std::string letters = "abc";
    EXPECT_EQ(UecpCrc(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0xD64E);
    EXPECT_EQ(UecpCrc(reinterpret_cast<const uint8_t*>(letters.data()), 3), 0xAEB5);
}

// The byte-serial form the CRC is defined by; the codec computes it several bytes at a time.
uint16_t ReferenceCrc(const Bytes& bytes) {
    // The start value and the final inversion cancel out for empty input, giving 0. A single 0x00
    // byte leaves 0xE1F0 after the loop and so returns 0x1E0F.
    uint16_t crc = 0xFFFF;
    for (const uint8_t b : bytes) {
        crc = static_cast<uint16_t>((crc >> 8) | (crc << 8));
        crc ^= b;
        crc ^= (crc & 0xFF) >> 4;
        crc ^= static_cast<uint16_t>(crc << 12);
        crc ^= static_cast<uint16_t>((crc & 0xFF) << 5);
    }
    return crc ^ 0xFFFF;
}

TEST(UecpCrc, AgreesWithTheByteSerialFormForEveryLength) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    // Going through every length up to a whole frame covers each number of leftover bytes after
    // the multi-byte steps.
    for (int length = 0; length <= Uecp::kMaxUnstuffedFrame; ++length) {
        Bytes bytes(static_cast<size_t>(length));
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<uint8_t>(byte(random)); });
        ASSERT_EQ(UecpCrc(bytes.data(), length), ReferenceCrc(bytes)) << length;
    }
}

TEST(UecpCrc, WildcardMatchesAnyBytesButOtherValuesMustBeExact) {
    const Bytes bytes = {0x00, 0x00, 0x00, 0x00};
    // 0x7B3F is the true CRC of four zero bytes, as in the known empty frame, whose address,
    // sequence and length are all zero.
    EXPECT_TRUE(CrcMatches(bytes.data(), 4, 0x7B3F));
    EXPECT_FALSE(CrcMatches(bytes.data(), 4, 0x7B3E));
    EXPECT_TRUE(CrcMatches(bytes.data(), 4, Uecp::kWildcardCrc));
}

struct KnownFrame {
    const char* name;
    uint16_t address;
    uint8_t sequence;
    const char* message;
    const char* wire;
};

void PrintTo(const KnownFrame& known, std::ostream* out) {
    *out << known.wire;
}

// Produced by an independent UECP codec.
const KnownFrame kKnownFrames[] = {
    {"empty", 0x0000, 0x00, "", "fe 00 00 00 00 7b 3f ff"},
    {"stuffed_sequence", 0x0000, 0xFE, "", "fe 00 00 fd 01 00 4b f1 ff"},
    {"stuffed_message", 0x0000, 0xFE, "01 00 00 00 ff", "fe 00 00 fd 01 05 01 00 00 00 fd 02 0d 3d ff"},
    {"ack_2a", 0x0000, 0x2A, "18 00", "fe 00 00 2a 02 18 00 4a b0 ff"},
    {"ack_c5", 0x0000, 0xC5, "18 00", "fe 00 00 c5 02 18 00 1a b4 ff"},
};

class KnownFrameTest : public testing::TestWithParam<KnownFrame> {};

// In stuffed_message the sequence 0xFE travels as fd 01 and the final 0xFF as fd 02, while the
// length byte stays 05 because it counts the message before stuffing.
TEST_P(KnownFrameTest, BuildsExactBytesAndParsesBack) {
    const KnownFrame& known = GetParam();
    UECPMessage message;
    message.address = known.address;
    SetMessage(message, FromHex(known.message));
    const Bytes wire = FromHex(known.wire);

    EXPECT_EQ(Build(message, known.sequence), wire);

    const auto frame = Parse(wire);
    EXPECT_EQ(MessageBytes(*frame), FromHex(known.message));
    EXPECT_EQ(frame->sequence, known.sequence);
    EXPECT_TRUE(frame->crc_ok);
    EXPECT_TRUE(frame->complete);
}

INSTANTIATE_TEST_SUITE_P(Wire, KnownFrameTest, testing::ValuesIn(kKnownFrames),
                         [](const testing::TestParamInfo<KnownFrame>& param_info) {
                             return param_info.param.name;
                         });

// Between the delimiters FD becomes FD 00, FE becomes FD 01 and FF becomes FD 02. Six of the nine
// inner bytes need it, so 11 bytes grow to 17.
TEST(UecpFrame, StuffingHidesDelimitersAndUnstuffingRestoresTheFrame) {
    const Bytes frame = FromHex("fe fd fe ff fd 03 fe 01 02 ff ff");
    const Bytes stuffed = Stuff(frame);
    EXPECT_EQ(stuffed, FromHex("fe fd 00 fd 01 fd 02 fd 00 03 fd 01 01 02 fd 02 ff"));
    EXPECT_EQ(Unstuff(stuffed), frame);
}

// Whatever is not a complete pair passes through unchanged instead of being dropped; of these
// cases only fe fd 01 ff shrinks, from four bytes to three.
TEST(UecpFrame, UnstuffingKeepsPairsThatAreNotStuffing) {
    struct Case {
        const char* raw;
        const char* unstuffed;
    };
    const Case cases[] = {
        {"fe 00 fd 05 00 ff", "fe 00 fd 05 00 ff"},  // FD 05 is no pair
        {"fe 00 00 fd ff", "fe 00 00 fd ff"},        // lone FD before STP
        {"fe fd 02", "fe fd 02"},                    // the last byte never completes a pair
        {"fe fd 01 ff", "fe fe ff"},
        {"fe", "fe"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unstuff(FromHex(c.raw)), FromHex(c.unstuffed)) << c.raw;
    }
}

TEST(UecpFrame, WrongCrcIsDeliveredWithCrcFlagClearedUnlessWildcard) {
    Bytes wire = FromHex("fe 00 00 2a 02 18 00 4a b1 ff");
    auto frame = Parse(wire);
    EXPECT_FALSE(frame->crc_ok);
    EXPECT_TRUE(frame->complete);
    EXPECT_EQ(MessageBytes(*frame), FromHex("18 00"));

    // The CRC follows five header bytes and two message bytes, so it sits at index 7 and 8, high
    // byte first.
    wire[7] = static_cast<uint8_t>(Uecp::kWildcardCrc >> 8);
    wire[8] = static_cast<uint8_t>(Uecp::kWildcardCrc & 0xFF);
    // Stuffing again keeps the frame valid whichever bytes the wildcard consists of.
    frame = Parse(Stuff(wire));
    EXPECT_TRUE(frame->crc_ok);
    EXPECT_TRUE(frame->complete);
}

TEST(UecpCrc, DamagedValueDiffersAndIsNeverTheWildcard) {
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop. A damaged
    // value equal to the wildcard would be accepted as correct.
    for (uint32_t crc = 0; crc <= 0xFFFF; ++crc) {
        const uint16_t damaged = DamagedCrc(static_cast<uint16_t>(crc));
        ASSERT_NE(damaged, crc);
        ASSERT_NE(damaged, Uecp::kWildcardCrc) << crc;
    }
}

TEST(UecpFrame, RewrittenCrcIsAcceptedAsWildcardAndRefusedWhenDamaged) {
    UECPMessage message;
    message.length = 4;
    message.address = 0x1234;
    std::copy_n(FromHex("2d fd fe ff").begin(), 4, message.data.begin());  // stuffed on the wire
    // This is the stuffed wire form, which is what RewriteFrameCrc takes. The new CRC may need
    // more or less stuffing, so the returned length, not the old one, bounds the result.
    const Bytes frame = Build(message, 0x2a);
    struct Case {
        CrcRewrite rewrite;
        bool crc_ok;
    };
    for (const Case& c : {Case{CrcRewrite::kWildcard, true}, Case{CrcRewrite::kDamaged, false}}) {
        std::array<uint8_t, Uecp::kMaxStuffedFrame> out{};
        const int32_t length =
            RewriteFrameCrc(frame.data(), static_cast<int32_t>(frame.size()), c.rewrite, out.data());
        const auto parsed = Parse(Bytes(out.begin(), out.begin() + length));
        EXPECT_EQ(parsed->crc_ok, c.crc_ok);
        EXPECT_TRUE(parsed->complete);
        EXPECT_EQ(parsed->sequence, 0x2a);
        EXPECT_EQ(MessageBytes(*parsed), FromHex("2d fd fe ff"));
    }
    std::array<uint8_t, Uecp::kMaxStuffedFrame> out{};
    EXPECT_EQ(RewriteFrameCrc(frame.data(), 3, CrcRewrite::kWildcard, out.data()), 0);
}

TEST(UecpFrame, LengthDisagreeingWithMflIsIncompleteAndMissingBytesAreZero) {
    // MFL 3 but only two message bytes before CRC and STP: one byte short of MFL + 8.
    const auto shorter = Parse(FromHex("fe 00 00 07 03 18 00 12 34 ff"));
    EXPECT_FALSE(shorter->complete);
    EXPECT_EQ(shorter->sequence, 0x07);
    // The length byte decides where the message ends: three bytes are taken after it, so the first
    // CRC byte 0x12 ends up in the message.
    EXPECT_EQ(MessageBytes(*shorter), FromHex("18 00 12"));

    // MFL 200 with almost nothing behind it: the message is padded with zeros.
    const auto much_shorter = Parse(FromHex("fe 00 00 01 c8 2d 05 aa bb ff"));
    EXPECT_FALSE(much_shorter->complete);
    ASSERT_EQ(much_shorter->Size(), 200);
    // The five bytes after the length byte, CRC and stop byte included, are taken as message, and
    // 195 zeros follow.
    Bytes expected = FromHex("2d 05 aa bb ff");
    expected.resize(200, 0);
    EXPECT_EQ(MessageBytes(*much_shorter), expected);

    // One byte too many.
    EXPECT_FALSE(Parse(FromHex("fe 00 00 2a 02 18 00 00 4a b0 ff"))->complete);
}

TEST(UecpFrame, BadInputOfAnyLengthStaysInBounds) {
    struct Case {
        const char* name;
        Bytes raw;
    };
    // Limits matter before and after unstuffing: the fourth case has 10 raw bytes, but its four
    // pairs reduce it to 6, below the 8 a frame needs.
    std::vector<Case> cases = {
        {"empty", {}},
        {"start only", FromHex("fe")},
        {"truncated", FromHex("fe 00 00 00 00 7b 3f")},
        {"stuffed to below eight", FromHex("fe fd 00 fd 01 fd 02 fd 00 ff")},
        {"lone FD before STP", FromHex("fe 00 00 00 01 aa 12 34 fd ff")},
        {"mfl beyond bytes", FromHex("fe 00 00 00 ff 00 00 ff")},
        {"524 without STP", Bytes(Uecp::kMaxStuffedFrame, 0x00)},
        {"524 of FD", Bytes(Uecp::kMaxStuffedFrame, 0xFD)},
        {"525 bytes", Bytes(Uecp::kMaxStuffedFrame + 1, 0x00)},
        {"4096 bytes", Bytes(4096, 0xFE)},
    };
    for (const Case& c : cases) {
        const auto frame = Parse(c.raw);
        // Parsing returns an object even for garbage; callers learn about the damage from complete
        // and crc_ok.
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_FALSE(frame->complete) << c.name;
        EXPECT_LE(frame->Size(), UECPMessage::kMaxLength) << c.name;
    }
    EXPECT_EQ(Parse({})->Data(), nullptr);
    // These CRC bytes are right, but without the stop byte seven bytes are too short for a frame,
    // so the flag stays clear.
    EXPECT_FALSE(Parse(FromHex("fe 00 00 00 00 7b 3f"))->crc_ok);
    EXPECT_EQ(ParseFrame(nullptr, 100)->Size(), 0);
}

TEST(UecpFrame, RandomBytesOfEveryLengthParseSafely) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int length = 0; length <= Uecp::kMaxStuffedFrame + 16; ++length) {
        for (int round = 0; round < 4; ++round) {
            Bytes raw(static_cast<size_t>(length));
            std::generate(raw.begin(), raw.end(), [&] { return static_cast<uint8_t>(byte(random)); });
            const auto frame = Parse(raw);
            ASSERT_LE(frame->Size(), UECPMessage::kMaxLength);
        }
    }
}

TEST(UecpFrame, UnframeableMessagesAreRefused) {
    std::array<uint8_t, Uecp::kMaxStuffedFrame> out{};
    UECPMessage message;
    // Lengths just outside the valid range, and one far beyond it, must be refused with 0 rather
    // than cut to fit.
    for (const int32_t length : {-1, UECPMessage::kMaxLength + 1, 100000}) {
        message.length = length;
        EXPECT_EQ(BuildFrame(message, 0, out.data()), 0) << length;
    }
    const Bytes too_long(Uecp::kMaxUnstuffedFrame + 1, 0xFF);
    EXPECT_EQ(StuffFrame(too_long.data(), static_cast<int32_t>(too_long.size()), out.data()), 0);
}

// Address, sequence, length byte and 255 message bytes are all delimiter values here, so these 259
// bytes take 518. The two delimiters make it 520, and the CRC adds two to four bytes, giving 522
// to 524.
TEST(UecpFrame, LongestMessageOfDelimitersFillsTheStuffedBuffer) {
    UECPMessage message;
    message.address = 0xFFFF;
    message.data.fill(0xFF);
    message.length = UECPMessage::kMaxLength;
    const Bytes wire = Build(message, 0xFE);
    // Every body byte doubles except the CRC's, which may or may not need stuffing.
    EXPECT_GE(wire.size(), static_cast<size_t>(Uecp::kMaxStuffedFrame - 2));
    EXPECT_LE(wire.size(), static_cast<size_t>(Uecp::kMaxStuffedFrame));
    const auto frame = Parse(wire);
    EXPECT_TRUE(frame->crc_ok);
    EXPECT_TRUE(frame->complete);
    EXPECT_EQ(MessageBytes(*frame), Bytes(UECPMessage::kMaxLength, 0xFF));
}

// Bytes that need stuffing come up far more often than in uniform random data.
uint8_t BiasedByte(std::mt19937& random) {
    static constexpr uint8_t kSpecial[] = {0xFD, 0xFE, 0xFF};
    // Half of the draws pick one of the three special values directly, and the other half can
    // still hit them by chance, so about 51 percent need stuffing instead of about 1 percent.
    if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
        return kSpecial[std::uniform_int_distribution<int>(0, 2)(random)];
    }
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
}

TEST(UecpFrame, RandomMessagesSurviveBuildAndParse) {
    constexpr int kMessages = 5000;
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> length_of(0, UECPMessage::kMaxLength);
    for (int i = 0; i < kMessages; ++i) {
        UECPMessage message;
        Bytes msg(static_cast<size_t>(length_of(random)));
        std::generate(msg.begin(), msg.end(), [&] { return BiasedByte(random); });
        SetMessage(message, msg);
        // The two draws may run in either order, so the address can differ between compilers; the
        // test holds for any address.
        message.address = static_cast<uint16_t>(BiasedByte(random) << 8 | BiasedByte(random));
        const uint8_t sequence = BiasedByte(random);

        const Bytes wire = Build(message, sequence);
        ASSERT_GE(wire.size(), static_cast<size_t>(Uecp::kFrameOverhead));
        ASSERT_EQ(wire.front(), Uecp::kFrameStart);
        ASSERT_EQ(wire.back(), Uecp::kFrameStop);
        // The delimiters may appear nowhere but at the ends, or a receiver scanning for them would
        // split the frame.
        ASSERT_TRUE(std::none_of(wire.begin() + 1, wire.end() - 1,
                                 [](uint8_t b) { return b == Uecp::kFrameStart || b == Uecp::kFrameStop; }))
            << "message " << i;

        const auto frame = Parse(wire);
        ASSERT_EQ(MessageBytes(*frame), msg) << "message " << i;
        ASSERT_EQ(frame->sequence, sequence);
        ASSERT_TRUE(frame->crc_ok);
        ASSERT_TRUE(frame->complete);
    }
}

}  // namespace
