/*
 * Checks RingBuffer at its edges: completely full, wrapped around the end, refusing a call, and
 * allocated anew. Running byte sequences make lost or misplaced bytes visible, and Used and Free
 * show whether a call changed the fill level.
 */
#include "io/RingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<uint8_t> Sequence(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    // The byte value wraps from 255 to 0, so longer sequences repeat every 256 bytes.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(RingBuffer, FullBufferRefusesOneMoreByteAndKeepsContent) {
    constexpr int32_t kCapacity = 8192;
    RingBuffer ring(kCapacity);
    const auto bytes = Sequence(kCapacity, 7);
    ASSERT_TRUE(ring.Write(bytes.data(), kCapacity));
    EXPECT_EQ(ring.Used(), kCapacity);
    // The whole capacity is usable; no slot is kept empty to tell a full buffer from an empty one.
    EXPECT_EQ(ring.Free(), 0);

    const uint8_t extra = 0xAA;
    EXPECT_FALSE(ring.Write(&extra, 1));
    std::vector<uint8_t> out(kCapacity);
    ASSERT_TRUE(ring.Read(out.data(), kCapacity));
    EXPECT_EQ(out, bytes);
}

TEST(RingBuffer, WriteAcrossTheEndReadsBackInOrder) {
    RingBuffer ring(10);
    const auto head = Sequence(7, 0);
    ASSERT_TRUE(ring.Write(head.data(), 7));
    // A null target makes Read discard the bytes, whereas Peek refuses one.
    ASSERT_TRUE(ring.Read(nullptr, 6));  // read_pos 6, one byte left

    const auto wrapping = Sequence(8, 100);  // 3 bytes up to the end, 5 from the start
    ASSERT_TRUE(ring.Write(wrapping.data(), 8));
    // One byte left over plus eight new ones, in a buffer of ten.
    EXPECT_EQ(ring.Used(), 9);

    std::vector<uint8_t> peeked(9);
    ASSERT_TRUE(ring.Peek(peeked.data(), 9));
    std::vector<uint8_t> expected = {6};
    expected.insert(expected.end(), wrapping.begin(), wrapping.end());
    EXPECT_EQ(peeked, expected);
    EXPECT_EQ(ring.Used(), 9);  // peek consumed nothing

    std::vector<uint8_t> read(9);
    ASSERT_TRUE(ring.Read(read.data(), 9));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(ring.Used(), 0);
}

TEST(RingBuffer, RefusedCallsChangeNothing) {
    RingBuffer ring(4);
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(ring.Write(bytes, 3));
    uint8_t out[8] = {};
    EXPECT_FALSE(ring.Write(nullptr, 1));
    EXPECT_FALSE(ring.Write(bytes, -1));
    // Writing is all or nothing: with 3 of 4 bytes used, not even the first of the two is stored.
    EXPECT_FALSE(ring.Write(bytes, 2));  // only one byte free
    EXPECT_FALSE(ring.Peek(nullptr, 1));
    EXPECT_FALSE(ring.Peek(out, 4));
    EXPECT_FALSE(ring.Read(out, -1));
    // Four bytes asked for and three held: Read gives no partial result and consumes nothing.
    EXPECT_FALSE(ring.Read(out, 4));
    EXPECT_EQ(ring.Used(), 3);
    ASSERT_TRUE(ring.Read(out, 3));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
}

TEST(RingBuffer, AllocateAndResetEmpty) {
    RingBuffer ring(4);
    const uint8_t bytes[] = {1, 2};
    ASSERT_TRUE(ring.Write(bytes, 2));
    ring.Reset();
    EXPECT_EQ(ring.Used(), 0);
    EXPECT_EQ(ring.Free(), 4);

    ring.Allocate(-5);
    // A negative size is treated as 0 and leaves a buffer that holds nothing.
    EXPECT_EQ(ring.Capacity(), 0);
    EXPECT_FALSE(ring.Write(bytes, 1));
    // Writing zero bytes succeeds even without any capacity, since nothing has to fit.
    EXPECT_TRUE(ring.Write(bytes, 0));
    // A buffer shrunk to nothing can be allocated again and starts out empty.
    ring.Allocate(16);
    EXPECT_EQ(ring.Free(), 16);
}

}  // namespace
