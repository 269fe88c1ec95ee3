/*
 * Feeds byte sequences to AutoFrameBuffer and compares what reaches its sink. The table cases
 * share one parameterized test, which makes a case's Feed calls in order on a fresh assembler; a
 * separate test covers an assembler that has no sink at first. In this data a frame runs from 0xFE
 * to 0xFF, both included.
 */
#include "io/AutoFrameBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/io/FrameCollector.h"
#include "uecp/core/UecpFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FeedCase {
    // GoogleTest finds this by argument-dependent lookup and prints the case's name on failure
    // instead of the bytes of the struct.
    friend void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }
    // Also becomes the suffix of the test's name, so it must be unique and made of characters
    // valid in an identifier.
    const char* name;
    std::vector<Bytes> feeds;  // each fed by one call
    std::vector<Bytes> frames;
    int broken;
};

Bytes Repeat(uint8_t byte, size_t count) {
    return Bytes(count, byte);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class AutoFrameBufferFeed : public testing::TestWithParam<FeedCase> {};

TEST_P(AutoFrameBufferFeed, DeliversFramesAndReportsBrokenOnes) {
    const FeedCase& c = GetParam();
    FrameCollector sink;
    AutoFrameBuffer assembler(&sink);
    for (const Bytes& feed : c.feeds) {
        assembler.Feed(feed.data(), static_cast<int32_t>(feed.size()));
    }
    EXPECT_EQ(sink.Frames(), c.frames);
    EXPECT_EQ(sink.Broken(), c.broken);
}

constexpr int32_t kLongest = Uecp::kMaxStuffedFrame;
// 1 + (kLongest - 2) + 1 bytes: the limit counts the start and stop bytes too.
const Bytes kLongestFrame = Concat({{0xFE}, Repeat(0x01, kLongest - 2), {0xFF}});

// In NewStartBeforeStop the second 0xFE abandons FE,01, which counts as one broken frame, and
// starts afresh. In the too-long case the first feed is 1 + (kLongest - 1) = kLongest bytes with
// no stop, so no later stop can complete it within the limit; it counts as broken once, and the
// 0x01, 0xFF before the next start deliver nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoFrameBufferFeed,
    testing::Values(FeedCase{"SplitAcrossThreeFeeds", {{0xFE}, {0x01}, {0xFF}}, {{0xFE, 0x01, 0xFF}}, 0},
                    FeedCase{"NewStartBeforeStop", {{0xFE, 0x01, 0xFE, 0x02, 0xFF}}, {{0xFE, 0x02, 0xFF}}, 1},
                    FeedCase{"BytesBeforeFirstStartIgnored",
                             {{0x00, 0xFF, 0x12, 0xFE, 0x03, 0xFF}},
                             {{0xFE, 0x03, 0xFF}},
                             0},
                    FeedCase{"TwoFramesInOneFeed",
                             {{0xFE, 0x01, 0xFF, 0x55, 0xFE, 0x02, 0xFF}},
                             {{0xFE, 0x01, 0xFF}, {0xFE, 0x02, 0xFF}},
                             0},
                    FeedCase{"TooLongWithoutStopThenFreshStart",
                             {Concat({{0xFE}, Repeat(0x01, kLongest - 1)}), {0x01, 0xFF, 0xFE, 0x02, 0xFF}},
                             {{0xFE, 0x02, 0xFF}},
                             1},
                    FeedCase{"LongestFrameStillDelivered", {kLongestFrame}, {kLongestFrame}, 0}),
    [](const testing::TestParamInfo<FeedCase>& case_info) { return case_info.param.name; });

TEST(AutoFrameBuffer, WithoutSinkDropsFramesAndKeepsAssembling) {
    FrameCollector sink;
    AutoFrameBuffer assembler;
    const Bytes first = {0xFE, 0x01, 0xFF, 0xFE, 0x02};
    assembler.Feed(first.data(), static_cast<int32_t>(first.size()));
    ByteBuffer gathered;
    assembler.CopyTo(gathered);
    // The complete first frame had no sink to go to and is gone; only the unfinished second one is
    // still held.
    EXPECT_EQ(gathered.ToHexText(), "FE,02");

    assembler.SetSink(&sink);
    EXPECT_EQ(assembler.GetSink(), &sink);
    const Bytes rest = {0xFF};
    assembler.Feed(rest.data(), 1);
    // A sink attached in mid-frame gets the whole frame, including the bytes gathered before it
    // was set.
    EXPECT_EQ(sink.Frames(), std::vector<Bytes>({{0xFE, 0x02, 0xFF}}));
}

}  // namespace
