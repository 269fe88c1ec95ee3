/*
 * Covers the trace switch, the formatting and length limit of ZelTrace, the text of ZelReportError
 * and output from several threads, all read back through TraceCapture.
 */
#include "_zel/zel_Object/ZelTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::TraceCapture;

TEST(ZelTraceTest, SwitchIsOffAtStartAndThenNothingIsWritten) {
    // Has to come before the capture, which sets the switch itself. Other captures put the switch
    // back when they end, so the starting value is still visible here.
    EXPECT_FALSE(ZelIsTraceEnabled());
    TraceCapture capture(false);
    const std::string long_text(2000, 'x');
    ZelTrace("%s\n", long_text.c_str());
    ZelReportError(-4, "_zel/zel_Object", 12);
    EXPECT_EQ(capture.Text(), "");
}

TEST(ZelTraceTest, LongTextIsCutToItsFirst1023Characters) {
    TraceCapture capture;
    std::string long_text(2000, 'x');
    // Index 1022 is the last character that is kept, so the marker shows that the cut is neither
    // too early nor too late.
    long_text[1022] = 'E';
    ZelTrace("%s", long_text.c_str());
    EXPECT_EQ(capture.Text(), long_text.substr(0, 1023));
}

TEST(ZelTraceTest, FormatsWithoutAddingALineEnd) {
    TraceCapture capture;
    ZelTrace("%s=%d", "count", -3);
    ZelTrace("|");
    EXPECT_EQ(capture.Text(), "count=-3|");
}

TEST(ZelTraceTest, ErrorReportText) {
    TraceCapture capture;
    ZelReportError(-15, "_zel/threads/zel_Thread", 123);
    EXPECT_EQ(capture.Text(), "ZEL_ERROR #-15 - file: _zel/threads/zel_Thread, line: 123 \n");
}

TEST(ZelTraceTest, TracesFromSeveralThreadsArriveWhole) {
    TraceCapture capture;
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each record has seven characters, such as "<2:007>". The order between threads
                // is open, but a torn record would put a bracket at the wrong multiple of seven.
                ZelTrace("<%d:%03d>", t, i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string text = capture.Text();
    ASSERT_EQ(text.size(), static_cast<size_t>(kThreads * kLines * 7));
    for (size_t at = 0; at < text.size(); at += 7) {
        EXPECT_EQ(text[at], '<');
        EXPECT_EQ(text[at + 6], '>');
    }
}

}  // namespace
