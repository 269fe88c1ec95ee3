/*
 * Checks the block format of ZelStream, a four-byte length with the low byte first and then that
 * many bytes, on top of the in-memory MemoryStream. WriteBlock makes the blocks, ReadBlock puts
 * one into a ZelMemBuffer and ReadString one into a std::string. Most failure tests feed
 * hand-written bytes or make one chosen call fail, then check the result code, what is left in the
 * target and which modules reported.
 */
#include "_zel/storage/ZelStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "_zel/memory/ZelMemBuffer.h"
#include "_zel/zel_Object/ZelResult.h"
#include "tests/_zel/storage/MemoryStream.h"
#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::MemoryStream;
using zeltest::TraceCapture;
using Bytes = std::vector<uint8_t>;

// The name under which the stream's own reports are expected in the trace.
const std::string kStreamModule = "_zel/storage/zel_Stream";

// sizeof counts the closing zero, so "abc" is a block of 4 bytes. ReadString needs that zero but
// does not put it into the text.
TEST(ZelStreamTest, TextBlockIsLittleEndianLengthThenTextAndZero) {
    MemoryStream stream;
    const char text[] = "abc";
    EXPECT_EQ(stream.WriteBlock(text, sizeof(text)), ZelResult::kOk);
    EXPECT_EQ(stream.Bytes(), (Bytes{0x04, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00}));

    std::string read;
    EXPECT_EQ(stream.ReadString(read), ZelResult::kOk);
    EXPECT_EQ(read, "abc");
    EXPECT_EQ(stream.Unread(), 0U);
}

// 0x010203 is 66051 bytes, a length whose lower three bytes all differ, so a wrong byte order or a
// length cut to 16 bits would show.
TEST(ZelStreamTest, LengthUsesAllFourBytesLowFirst) {
    const Bytes payload(0x010203, 0xAB);
    MemoryStream stream;
    ASSERT_EQ(stream.WriteBlock(payload.data(), static_cast<uint32_t>(payload.size())), ZelResult::kOk);
    EXPECT_EQ(Bytes(stream.Bytes().begin(), stream.Bytes().begin() + 4), (Bytes{0x03, 0x02, 0x01, 0x00}));

    ZelMemBuffer buffer;
    EXPECT_EQ(stream.ReadBlock(buffer), ZelResult::kOk);
    ASSERT_EQ(buffer.GetSize(), payload.size());
    EXPECT_EQ(Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize()), payload);
}

// The last byte of a block has to be zero. The third case holds a zero, but ends in 'c' and is
// refused like the second; the first has no last byte at all. These refusals write nothing to the
// trace, unlike failing reads.
TEST(ZelStreamTest, ReadStringRefusesEmptyAndUnterminatedBlocksAndKeepsTheText) {
    const Bytes kCases[] = {
        {0, 0, 0, 0},
        {3, 0, 0, 0, 'a', 'b', 'c'},
        {4, 0, 0, 0, 'a', 0, 'b', 'c'},
    };
    for (const Bytes& block : kCases) {
        TraceCapture capture;
        MemoryStream stream(block);
        std::string text = "unchanged";
        EXPECT_EQ(stream.ReadString(text), ZelResult::kStreamMismatch);
        EXPECT_EQ(text, "unchanged");
        EXPECT_EQ(capture.Text(), "");
    }
}

// The last byte is zero, so the block is accepted; the 'c' behind the earlier zero is dropped.
TEST(ZelStreamTest, ReadStringEndsTheTextAtTheFirstZero) {
    MemoryStream stream(Bytes{5, 0, 0, 0, 'a', 'b', 0, 'c', 0});
    std::string text;
    EXPECT_EQ(stream.ReadString(text), ZelResult::kOk);
    EXPECT_EQ(text, "ab");
}

// Two blocks lie back to back, of 2 bytes and of 1. The first read creates the buffer and the
// second shrinks it, so 8 must no longer count as content.
TEST(ZelStreamTest, ReadBlockCreatesOrResizesTheBuffer) {
    MemoryStream stream(Bytes{2, 0, 0, 0, 7, 8, 1, 0, 0, 0, 9});

    ZelMemBuffer buffer;
    EXPECT_EQ(stream.ReadBlock(buffer), ZelResult::kOk);
    EXPECT_TRUE(buffer.IsCreated());
    EXPECT_EQ(Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize()), (Bytes{7, 8}));

    EXPECT_EQ(stream.ReadBlock(buffer), ZelResult::kOk);
    EXPECT_EQ(Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize()), (Bytes{9}));
    EXPECT_EQ(buffer.GetCapacity(), 64U);
}

// When write 0 fails nothing is in the stream. When write 1 fails the 4 length bytes are already
// there and stay, so a failed block is not taken back.
TEST(ZelStreamTest, WriteFailureIsReportedAndStopsTheBlock) {
    const struct {
        int failing_write;
        size_t bytes_written;
    } kCases[] = {{0, 0}, {1, 4}};
    for (const auto& c : kCases) {
        TraceCapture capture;
        MemoryStream stream;
        stream.FailWrite(c.failing_write, -3);
        EXPECT_EQ(stream.WriteBlock("abc", 4), -3);
        EXPECT_EQ(stream.Bytes().size(), c.bytes_written);
        EXPECT_EQ(capture.ReportedModules(), (std::vector<std::string>{kStreamModule}));
    }
}

// The text is replaced only after the whole block was read, so it survives a failure at either
// read.
TEST(ZelStreamTest, ReadFailureIsReportedAndPassedOn) {
    // Read 0 is the length, read 1 the bytes; ReadBlock reports, then ReadString once more.
    for (int failing_read : {0, 1}) {
        TraceCapture capture;
        MemoryStream stream(Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0});
        stream.FailRead(failing_read, -9);
        std::string text = "unchanged";
        EXPECT_EQ(stream.ReadString(text), -9);
        EXPECT_EQ(text, "unchanged");
        EXPECT_EQ(capture.ReportedModules(), (std::vector<std::string>{kStreamModule, kStreamModule}));
    }
}

// The length takes 4 of the 5 bytes and asks for 9 more where 1 is left. The MemoryStream refuses
// that read, and ReadBlock reports it and passes the code on.
TEST(ZelStreamTest, BlockLongerThanTheStreamFailsAtTheDataRead) {
    TraceCapture capture;
    MemoryStream stream(Bytes{9, 0, 0, 0, 'a'});
    ZelMemBuffer buffer;
    EXPECT_EQ(stream.ReadBlock(buffer), ZelResult::kStreamMismatch);
    EXPECT_EQ(capture.ReportedModules(), (std::vector<std::string>{kStreamModule}));
}

// Rounding 0xFFFFFFFF up to a multiple of 64 overflows 32 bits, so the buffer refuses it. The
// stream holds no data bytes, so getting kOutOfMemory and not kStreamMismatch shows that the
// buffer is sized before the data is read.
TEST(ZelStreamTest, LengthTooLargeForABufferIsReportedAsOutOfMemory) {
    TraceCapture capture;
    MemoryStream stream(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
    ZelMemBuffer buffer;
    EXPECT_EQ(stream.ReadBlock(buffer), ZelResult::kOutOfMemory);
    EXPECT_FALSE(buffer.IsCreated());
    EXPECT_EQ(capture.ReportedModules(), (std::vector<std::string>{kStreamModule}));
}

}  // namespace
