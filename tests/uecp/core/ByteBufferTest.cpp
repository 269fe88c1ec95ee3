/*
 * Checks how ByteBuffer resizes, assigns, appends, copies out and converts to and from hex text.
 * Make fills a buffer from a byte vector and Contents reads one back, so results are compared as
 * plain vectors, in length and byte for byte. Where a call is refused, the tests look past its
 * false result and also check that the target kept its bytes.
 */
#include "uecp/core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Contents(const ByteBuffer& buffer) {
    return buffer.Size() == 0 ? Bytes{} : Bytes(buffer.Data(), buffer.Data() + buffer.Size());
}

ByteBuffer Make(const Bytes& bytes) {
    return ByteBuffer(static_cast<int32_t>(bytes.size()), bytes.data());
}

// Parses a text from a heap block of exactly its length, so a sanitizer sees any overread.
bool ParseExact(ByteBuffer& buffer, const std::string& text, char separator) {
    const auto exact = std::make_unique<char[]>(text.size());
    text.copy(exact.get(), text.size());
    return buffer.FromHexText(std::string_view(exact.get(), text.size()), separator);
}

TEST(ByteBuffer, ResizeKeepsThePrefixAndZeroesNewBytes) {
    ByteBuffer buffer = Make({1, 2, 3});
    buffer.Resize(5);
    EXPECT_EQ(Contents(buffer), (Bytes{1, 2, 3, 0, 0}));
    buffer.Resize(2);
    EXPECT_EQ(Contents(buffer), (Bytes{1, 2}));
    // A negative size counts as zero: the two bytes go and the data pointer becomes null.
    buffer.Resize(-4);
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(ByteBuffer(3).Size(), 3);
    EXPECT_EQ(Contents(ByteBuffer(3)), (Bytes{0, 0, 0}));
}

TEST(ByteBuffer, AssignGrowsButNeverShrinks) {
    ByteBuffer buffer = Make({1, 2, 3, 4});
    // The temporary vector dies with this statement, so the next check also shows that the buffer
    // took its own copy.
    EXPECT_TRUE(buffer.Assign(Bytes{9, 8}.data(), 2));
    // Two bytes written over four replace just the front; 3 and 4 stay and the size remains 4.
    EXPECT_EQ(Contents(buffer), (Bytes{9, 8, 3, 4}));
    EXPECT_TRUE(buffer.Assign(Bytes{7, 7, 7, 7, 7}.data(), 5));
    EXPECT_EQ(Contents(buffer), (Bytes{7, 7, 7, 7, 7}));
}

TEST(ByteBuffer, AppendAndCopyOutCheckTheirCounts) {
    ByteBuffer buffer;
    const Bytes tail = {5, 6};
    EXPECT_FALSE(buffer.Append(tail.data(), -1));
    EXPECT_TRUE(buffer.Append(tail.data(), 0));
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_TRUE(buffer.Append(tail.data(), 2));
    EXPECT_TRUE(buffer.Append(tail.data(), 1));
    EXPECT_EQ(Contents(buffer), (Bytes{5, 6, 5}));

    Bytes out(4, 0xEE);
    // Three bytes are held and four are asked for, so nothing may be written; the 0xEE filler
    // would show a partial copy.
    EXPECT_FALSE(buffer.CopyOut(out.data(), 4));
    EXPECT_EQ(out, (Bytes{0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_TRUE(buffer.CopyOut(out.data(), 2));
    EXPECT_EQ(out, (Bytes{5, 6, 0xEE, 0xEE}));
}

TEST(ByteBuffer, ToHexTextWritesTwoDigitsPerByte) {
    const ByteBuffer buffer = Make({0x0A, 0xFF, 0x1B});
    EXPECT_EQ(buffer.ToHexText(',', true), "0A,FF,1B");
    EXPECT_EQ(buffer.ToHexText(' ', false), "0a ff 1b");
    EXPECT_EQ(Make({0x0A, 0xFF}).ToHexText(',', true), "0A,FF");
    EXPECT_EQ(ByteBuffer().ToHexText(',', true), "");
}

TEST(ByteBuffer, FromHexTextAcceptsOnlyWellFormedText) {
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    };
    // Well-formed text is two-digit pairs with exactly one separator between them. The last case
    // holds bytes above 0x7F, which are negative where char is signed.
    const Case cases[] = {
        {"0a,FF", true, {0x0A, 0xFF}},
        {"00", true, {0x00}},
        {"fF,a0,09", true, {0xFF, 0xA0, 0x09}},
        {"", true, {}},
        {"0A;FF", false, {}},
        {"0AFF", false, {}},
        {"0", false, {}},
        {"0A,", false, {}},
        {"0A,F", false, {}},
        {"0A,FF,", false, {}},
        {",0A", false, {}},
        {"0G", false, {}},
        {"0A,,F", false, {}},
        {" 0A", false, {}},
        {"\xC3\xA4", false, {}},
    };
    const Bytes before = {0x11, 0x22, 0x33};
    for (const Case& c : cases) {
        ByteBuffer buffer = Make(before);
        EXPECT_EQ(ParseExact(buffer, c.text, ','), c.ok) << '"' << c.text << '"';
        // Accepted text replaces the old content as a whole, so "00" leaves one byte instead of
        // three, while rejected text must leave all three.
        EXPECT_EQ(Contents(buffer), c.ok ? c.bytes : before) << '"' << c.text << '"';
    }
}

TEST(ByteBuffer, HexTextRoundTripsEveryByteValue) {
    ByteBuffer buffer(256);
    for (int i = 0; i < 256; ++i) {
        buffer.Data()[i] = static_cast<uint8_t>(i);
    }
    ByteBuffer parsed;
    ASSERT_TRUE(parsed.FromHexText(buffer.ToHexText('-', false), '-'));
    EXPECT_EQ(parsed, buffer);
}

}  // namespace
