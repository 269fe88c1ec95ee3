/*
 * Checks how ZelMemBuffer manages its storage and how it travels through a stream. The plain tests
 * create, resize and destroy buffers and compare size, capacity and bytes, using FillCounting to
 * put recognisable values in and Contents to copy them out. The stream tests share a fixture that
 * writes one named buffer to a MemoryStream, then compare the raw bytes or read them back into
 * other buffers. TraceCapture records which modules report an error, so the tests pin down the
 * reporting layers as well as the result codes.
 */
#include "_zel/memory/ZelMemBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "_zel/zel_Object/ZelResult.h"
#include "tests/_zel/storage/MemoryStream.h"
#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::MemoryStream;
using zeltest::TraceCapture;
using Bytes = std::vector<uint8_t>;

// Writes 1, 2, 3 and so on, starting at 1 so that the first 255 bytes differ from the zeroes of
// fresh storage.
void FillCounting(ZelMemBuffer& buffer) {
    std::iota(buffer.GetData(), buffer.GetData() + buffer.GetSize(), uint8_t{1});
}

// Returns a copy, which stays valid when the buffer later moves or frees its storage. Size 0 is
// handled apart because the data pointer may then be null.
Bytes Contents(const ZelMemBuffer& buffer) {
    return buffer.GetSize() == 0 ? Bytes{} : Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

TEST(ZelMemBufferTest, ConstructedEmpty) {
    ZelMemBuffer buffer;
    EXPECT_EQ(buffer.GetType(), ZelType::kMemBuffer);
    EXPECT_FALSE(buffer.IsCreated());
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0U);
    EXPECT_EQ(buffer.GetCapacity(), 0U);
}

// Capacity is the size rounded up to a multiple of 64: 64 fits exactly, 65 needs 128, and 1000
// needs 16 granules, 1024. Size 0 still counts as created although it has no storage and a null
// data pointer.
TEST(ZelMemBufferTest, CreateRoundsTheStorageUpTo64ByteGranulesOfZeroBytes) {
    const struct {
        uint32_t size;
        uint32_t capacity;
    } kCases[] = {{0, 0}, {1, 64}, {64, 64}, {65, 128}, {1000, 1024}};
    for (const auto& c : kCases) {
        ZelMemBuffer buffer;
        EXPECT_EQ(buffer.Create(c.size), ZelResult::kOk) << c.size;
        EXPECT_TRUE(buffer.IsCreated());
        EXPECT_STREQ(buffer.GetName(), "");
        EXPECT_EQ(buffer.GetSize(), c.size);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity);
        EXPECT_EQ(buffer.GetData() == nullptr, c.capacity == 0) << c.size;
        EXPECT_EQ(Contents(buffer), Bytes(c.size, 0)) << c.size;
    }
}

// The first buffer has 200 bytes in 256 of storage; creating again with 10 gives up that storage,
// the name and the counting bytes. A Resize to 10 would have kept all three.
TEST(ZelMemBufferTest, CreateStartsOverFromADestroyedBufferWithAnEmptyName) {
    ZelMemBuffer buffer;
    ASSERT_EQ(buffer.Create("named"), ZelResult::kOk);
    ASSERT_EQ(buffer.Resize(200), ZelResult::kOk);
    FillCounting(buffer);

    EXPECT_EQ(buffer.Create(10U), ZelResult::kOk);
    EXPECT_STREQ(buffer.GetName(), "");
    EXPECT_EQ(buffer.GetCapacity(), 64U);
    EXPECT_EQ(Contents(buffer), Bytes(10, 0));
}

// 100 bytes take 128 of storage, and neither resize changes that. Bytes 10 to 99 lie outside the
// size in between, yet come back unchanged, so growing within the storage does not zero them.
TEST(ZelMemBufferTest, ShrinkingKeepsTheStorageAndTheBytesBeyondTheSize) {
    ZelMemBuffer buffer;
    ASSERT_EQ(buffer.Create(100U), ZelResult::kOk);
    FillCounting(buffer);
    const Bytes original = Contents(buffer);

    EXPECT_EQ(buffer.Resize(10), ZelResult::kOk);
    EXPECT_EQ(buffer.GetSize(), 10U);
    EXPECT_EQ(buffer.GetCapacity(), 128U);
    EXPECT_EQ(buffer.Resize(100), ZelResult::kOk);
    EXPECT_EQ(buffer.GetCapacity(), 128U);
    EXPECT_EQ(Contents(buffer), original);
}

// 64 bytes fill the storage exactly, so one more byte forces it to grow to 128. The old bytes must
// be carried over and byte 65 must read as zero.
TEST(ZelMemBufferTest, GrowingKeepsTheBytesInUseAndZeroesTheNewOnes) {
    ZelMemBuffer buffer;
    ASSERT_EQ(buffer.Create(64U), ZelResult::kOk);
    FillCounting(buffer);
    Bytes expected = Contents(buffer);

    EXPECT_EQ(buffer.Resize(65), ZelResult::kOk);
    EXPECT_EQ(buffer.GetCapacity(), 128U);
    expected.push_back(0);
    EXPECT_EQ(Contents(buffer), expected);
}

// 0xFFFFFFC1 is the smallest size that overflows: the multiple of 64 below it is 0xFFFFFFC0, and
// the next is 2^32. A refused Resize leaves the buffer as it was, whereas a refused Create has
// already given up the old contents.
TEST(ZelMemBufferTest, SizeWhoseRoundingOverflows32BitsIsRefusedAsOutOfMemory) {
    TraceCapture capture;
    ZelMemBuffer buffer;
    ASSERT_EQ(buffer.Create(3U), ZelResult::kOk);
    FillCounting(buffer);

    EXPECT_EQ(buffer.Resize(0xFFFFFFC1U), ZelResult::kOutOfMemory);
    EXPECT_EQ(buffer.GetSize(), 3U);
    EXPECT_EQ(buffer.GetCapacity(), 64U);
    EXPECT_EQ(Contents(buffer), (Bytes{1, 2, 3}));
    EXPECT_EQ(capture.Text(), "ZelMemBuffer: malloc failed \n!");

    EXPECT_EQ(buffer.Create(0xFFFFFFFFU), ZelResult::kOutOfMemory);
    EXPECT_FALSE(buffer.IsCreated());
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0U);
}

// The name outlives Destroy here, unlike in ZelEventGroup, whose Destroy clears it.
TEST(ZelMemBufferTest, DestroyReleasesTheDataAndKeepsTheName) {
    ZelMemBuffer buffer;
    ASSERT_EQ(buffer.Create("named"), ZelResult::kOk);
    ASSERT_EQ(buffer.Resize(5), ZelResult::kOk);
    buffer.Destroy();
    EXPECT_FALSE(buffer.IsCreated());
    EXPECT_STREQ(buffer.GetName(), "named");
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0U);
    EXPECT_EQ(buffer.GetCapacity(), 0U);
}

// Each test gets its own fixture with the stream unread. The source buffer is gone when SetUp
// returns, so source_bytes_ keeps the copy to compare with.
class ZelMemBufferStreamTest : public ::testing::Test {
protected:
    // A buffer named "data" holding 1..70, written to the stream.
    void SetUp() override {
        ZelMemBuffer source;
        source.Create("data");
        source.Resize(70);
        FillCounting(source);
        source_bytes_ = Contents(source);
        ASSERT_EQ(source.WriteToStream(stream_), ZelResult::kOk);
    }
    MemoryStream stream_;
    Bytes source_bytes_;
};

// Three blocks follow each other, each a four-byte length and its bytes: the type name with its
// zero (12 + 1 = 13), the name with its zero (4 + 1 = 5) and the 70 data bytes. That makes 17 + 9
// + 74 = 100 bytes.
TEST_F(ZelMemBufferStreamTest, StreamFormAppendsTheBytesInUseAsOneBlock) {
    Bytes expected = {13, 0, 0, 0};
    for (char c : std::string("ZelMemBuffer")) {
        expected.push_back(static_cast<uint8_t>(c));
    }
    expected.insert(expected.end(), {0, 5, 0, 0, 0, 'd', 'a', 't', 'a', 0, 70, 0, 0, 0});
    expected.insert(expected.end(), source_bytes_.begin(), source_bytes_.end());
    EXPECT_EQ(stream_.Bytes(), expected);
}

// The 500-byte target has 512 bytes of storage; reading 70 bytes shrinks only the size, so the
// capacity stays.
TEST_F(ZelMemBufferStreamTest, CreatedBufferReadsBackNameAndBytes) {
    ZelMemBuffer target;
    ASSERT_EQ(target.Create(500U), ZelResult::kOk);
    EXPECT_EQ(target.ReadFromStream(stream_), ZelResult::kOk);
    EXPECT_STREQ(target.GetName(), "data");
    EXPECT_EQ(Contents(target), source_bytes_);
    EXPECT_EQ(target.GetCapacity(), 512U);
}

// The name block is still consumed from the stream, otherwise the data after it would not match;
// only the name itself is not taken over.
TEST_F(ZelMemBufferStreamTest, BufferNotCreatedGetsTheBytesButAnEmptyName) {
    ZelMemBuffer target;
    EXPECT_EQ(target.ReadFromStream(stream_), ZelResult::kOk);
    EXPECT_TRUE(target.IsCreated());
    EXPECT_STREQ(target.GetName(), "");
    EXPECT_EQ(Contents(target), source_bytes_);
}

// Uses its own stream, as the fixture's holds a matching type. The target keeps its size, and only
// the buffer's module reports, so the mismatch is no stream error.
TEST_F(ZelMemBufferStreamTest, ObjectOfAnotherTypeInTheStreamIsReportedAsMinus8) {
    ZelObject object;
    object.Create("abc");
    MemoryStream stream;
    ASSERT_EQ(object.WriteToStream(stream), ZelResult::kOk);

    TraceCapture capture;
    ZelMemBuffer target;
    ASSERT_EQ(target.Create(2U), ZelResult::kOk);
    EXPECT_EQ(target.ReadFromStream(stream), ZelResult::kStreamMismatch);
    EXPECT_EQ(target.GetSize(), 2U);
    EXPECT_EQ(capture.ReportedModules(), (std::vector<std::string>{"_zel/memory/zel_MemBuffer"}));
}

// A block takes two writes, its length and then its bytes. A failure in the object part is
// reported by each layer on the way up, the stream first; one in the data block is reported by the
// stream alone. The code -50 must come through unchanged in both.
TEST_F(ZelMemBufferStreamTest, WriteFailuresAreReportedWhereTheyHappen) {
    // Writes 0-3 carry the object's two blocks, 4-5 the data block.
    const std::vector<std::string> kInObjectPart = {"_zel/storage/zel_Stream", "_zel/zel_Object",
                                                    "_zel/memory/zel_MemBuffer"};
    const std::vector<std::string> kInDataBlock = {"_zel/storage/zel_Stream"};
    // The cases refer to the two lists above without copying them, so those must stay alive
    // through the loop.
    const struct {
        int failing_write;
        const std::vector<std::string>& modules;
    } kCases[] = {{0, kInObjectPart}, {3, kInObjectPart}, {4, kInDataBlock}, {5, kInDataBlock}};
    for (const auto& c : kCases) {
        TraceCapture capture;
        ZelMemBuffer buffer;
        buffer.Create(3U);
        MemoryStream stream;
        stream.FailWrite(c.failing_write, -50);
        EXPECT_EQ(buffer.WriteToStream(stream), -50) << c.failing_write;
        EXPECT_EQ(capture.ReportedModules(), c.modules) << c.failing_write;
    }
}

}  // namespace
