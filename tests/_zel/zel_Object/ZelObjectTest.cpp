/*
 * Pins down the created state and name of ZelObject and the form it takes in a stream. The
 * expected bytes are built by hand with TextBlock and Concat, so the writer is checked against a
 * fixed layout and not only against its own reader. The failure cases let MemoryStream refuse a
 * chosen call and then check the returned code, the bytes already written, the name that was kept
 * and the order of the error reports.
 */
#include "_zel/zel_Object/ZelObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "_zel/zel_Object/ZelResult.h"
#include "tests/_zel/storage/MemoryStream.h"
#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::MemoryStream;
using zeltest::TraceCapture;
using Bytes = std::vector<uint8_t>;

// Another type id, to see the stream's type check refuse it.
class OtherObject : public ZelObject {
public:
    ZelObjectType GetType() const override { return ZelType::kThread; }
};

// A block is a four-byte length, low byte first, then the text and its terminating zero, which the
// length includes: "abc" gives 4 0 0 0 'a' 'b' 'c' 0. Only the lowest length byte is filled in, so
// the text may have at most 254 characters.
Bytes TextBlock(const std::string& text) {
    Bytes block(4 + text.size() + 1, 0);
    block[0] = static_cast<uint8_t>(text.size() + 1);
    std::copy(text.begin(), text.end(), block.begin() + 4);
    return block;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

TEST(ZelObjectTest, ConstructedEmptyAndNotCreated) {
    ZelObject object;
    EXPECT_EQ(object.GetType(), ZelType::kObject);
    EXPECT_FALSE(object.IsCreated());
    EXPECT_STREQ(object.GetName(), "");
}

TEST(ZelObjectTest, SecondCreateIsRefusedSilentlyAndDestroyKeepsTheName) {
    TraceCapture capture;
    ZelObject object;
    EXPECT_EQ(object.Create("a"), ZelResult::kOk);
    EXPECT_EQ(object.Create("b"), ZelResult::kWrongState);
    EXPECT_STREQ(object.GetName(), "a");
    EXPECT_TRUE(object.IsCreated());

    object.Destroy();
    EXPECT_FALSE(object.IsCreated());
    EXPECT_STREQ(object.GetName(), "a");

    // Destroy makes the object ready for another Create, and only a Create that succeeds replaces
    // the name.
    EXPECT_EQ(object.Create("b"), ZelResult::kOk);
    EXPECT_STREQ(object.GetName(), "b");
    EXPECT_EQ(capture.Text(), "");
}

TEST(ZelObjectTest, StreamFormIsTheTypeNameBlockThenTheNameBlock) {
    ZelObject object;
    object.Create("abc");
    MemoryStream stream;
    EXPECT_EQ(object.WriteToStream(stream), ZelResult::kOk);
    EXPECT_EQ(stream.Bytes(), Concat(TextBlock("ZelObject"), TextBlock("abc")));
}

TEST(ZelObjectTest, ReadBackByAnObjectOfTheSameTypeGivesTheNameAndLeavesCreatedAlone) {
    ZelObject written;
    written.Create("first object");
    MemoryStream stream;
    ASSERT_EQ(written.WriteToStream(stream), ZelResult::kOk);

    ZelObject read;
    EXPECT_EQ(read.ReadFromStream(stream), ZelResult::kOk);
    EXPECT_STREQ(read.GetName(), "first object");
    // The created state is not part of the stream, so reading gives the object a name without
    // creating it.
    EXPECT_FALSE(read.IsCreated());
    EXPECT_EQ(stream.Unread(), 0U);
}

TEST(ZelObjectTest, AnotherTypeNameGivesMinus8WithoutATraceAndChangesNothing) {
    ZelObject written;
    written.Create("abc");
    MemoryStream stream;
    ASSERT_EQ(written.WriteToStream(stream), ZelResult::kOk);

    // Started after the writing, so the empty text below speaks for the read alone.
    TraceCapture capture;
    OtherObject other;
    other.Create("mine");
    // "ZelThread" and "ZelObject" are both nine characters long, so the length field matches and
    // the refusal has to come from comparing the text.
    EXPECT_EQ(other.ReadFromStream(stream), ZelResult::kStreamMismatch);
    EXPECT_STREQ(other.GetName(), "mine");
    EXPECT_TRUE(other.IsCreated());
    EXPECT_EQ(capture.Text(), "");
}

TEST(ZelObjectTest, UnterminatedNameBlockGivesMinus8AndKeepsTheName) {
    // The type block is valid, so reading gets as far as the name. Its two bytes 'x' and 'y' fill
    // the stated length and leave no room for a terminating zero.
    MemoryStream stream(Concat(TextBlock("ZelObject"), Bytes{2, 0, 0, 0, 'x', 'y'}));
    ZelObject object;
    object.Create("kept");
    EXPECT_EQ(object.ReadFromStream(stream), ZelResult::kStreamMismatch);
    EXPECT_STREQ(object.GetName(), "kept");
}

TEST(ZelObjectTest, WriteFailureIsReportedPassedOnAndEndsTheWriting) {
    // Each block is two Write calls: the length, then the bytes.
    const struct {
        int failing_write;
        size_t bytes_written;
    } kCases[] = {{0, 0}, {1, 4}, {2, 14}, {3, 18}};
    for (const auto& c : kCases) {
        TraceCapture capture;
        ZelObject object;
        object.Create("abc");
        MemoryStream stream;
        stream.FailWrite(c.failing_write, -77);
        EXPECT_EQ(object.WriteToStream(stream), -77) << c.failing_write;
        EXPECT_EQ(stream.Bytes().size(), c.bytes_written) << c.failing_write;
        // The stream reports first and the object second, as the code travels up to the caller
        // unchanged.
        EXPECT_EQ(capture.ReportedModules(),
                  (std::vector<std::string>{"_zel/storage/zel_Stream", "_zel/zel_Object"}))
            << c.failing_write;
    }
}

TEST(ZelObjectTest, ReadFailureOfTheTypeBlockIsReportedAndPassedOn) {
    ZelObject written;
    written.Create("abc");
    MemoryStream stream;
    ASSERT_EQ(written.WriteToStream(stream), ZelResult::kOk);
    stream.FailRead(0, -14);

    TraceCapture capture;
    ZelObject object;
    object.Create("kept");
    EXPECT_EQ(object.ReadFromStream(stream), -14);
    EXPECT_STREQ(object.GetName(), "kept");
    // A failed read is reported twice by the stream module before the object adds its own report;
    // a failed write is reported there once.
    EXPECT_EQ(
        capture.ReportedModules(),
        (std::vector<std::string>{"_zel/storage/zel_Stream", "_zel/storage/zel_Stream", "_zel/zel_Object"}));
}

}  // namespace
