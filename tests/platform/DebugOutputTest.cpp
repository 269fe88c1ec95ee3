/*
 * Checks that a sink installed for debug output receives the written bytes unchanged, and that
 * installing one hands back the sink it displaces.
 */
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::string g_collected;

void Collect(const char* text, size_t length) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_collected.append(text, length);
}

TEST(DebugOutputTest, SinkReceivesExactlyTheGivenBytes) {
    g_collected.clear();
    platform::SetDebugOutputSink(&Collect);
    // The length is explicit because of the zero byte inside: 5 + 1 + 4 = 10. The split at 6 makes
    // that zero the last byte of the first write.
    const std::string text("line\n\0tail", 10);
    platform::WriteDebugOutput(text.data(), 6);
    platform::WriteDebugOutput(text.data() + 6, 4);
    EXPECT_EQ(platform::SetDebugOutputSink(nullptr), &Collect);
    EXPECT_EQ(g_collected, text);
}

TEST(DebugOutputTest, NullRestoresStandardError) {
    const platform::DebugOutputSink standard_error = platform::SetDebugOutputSink(&Collect);
    EXPECT_EQ(platform::SetDebugOutputSink(nullptr), &Collect);
    EXPECT_EQ(platform::SetDebugOutputSink(nullptr), standard_error);
}

}  // namespace
