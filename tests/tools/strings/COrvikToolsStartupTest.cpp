// Runs in its own executable: nothing here may initialise the support library.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "tools/strings/COrvikTools.h"
#include "tools/strings/StringManager.h"

namespace {

struct Stop {
    bool ended_thread = false;
    std::string message;
};

// Runs call on a thread of its own and reports whether that thread ended inside it.
Stop RunOnOwnThread(const std::function<void()>& call) {
    // Stays false when call() ends its thread, because the assignment after the call is then never
    // reached. The join() finishes before the value is read, so a plain bool is enough.
    bool returned = false;
    testing::internal::CaptureStderr();
    std::thread([&] {
        call();
        returned = true;
    }).join();
    return Stop{!returned, testing::internal::GetCapturedStderr()};
}

// Running() takes no arguments, so the version it reports travels through this global. Each case
// sets it before its thread starts.
COrvikTools::SystemVersion g_running;

COrvikTools::SystemVersion Running() {
    return g_running;
}

struct RefusalCase {
    COrvikTools::SystemVersion running;
    int oldest_system;
    const char* message;
};

TEST(COrvikToolsStartup, TooOldASystemEndsTheThreadWithTheRequirement) {
    const COrvikTools::SystemVersionSource previous = COrvikTools::SetSystemVersionSource(&Running);
    // Versions compare as number pairs, not as decimals: 5.9 is below 5.10 because 9 < 10, and
    // 4.20 is below it because the major number decides first.
    for (const RefusalCase& c : {RefusalCase{{5, 9}, 3, "This Program requires Linux 5.10 or later\n"},
                                 RefusalCase{{4, 20}, 3, "This Program requires Linux 5.10 or later\n"},
                                 RefusalCase{{3, 1}, 1, "This Program requires Linux 3.2 or later\n"},
                                 RefusalCase{{2, 5}, 0, "This Program requires Linux 2.6 or later\n"},
                                 RefusalCase{{0, 0}, 2, "This Program requires Linux 4.19 or later\n"},
                                 // Outside the table: the nearest row.
                                 RefusalCase{{2, 5}, -1, "This Program requires Linux 2.6 or later\n"},
                                 RefusalCase{{5, 9}, 4, "This Program requires Linux 5.10 or later\n"}}) {
        SCOPED_TRACE(c.message);
        g_running = c.running;
        const Stop stop = RunOnOwnThread([&] { COrvikTools::Initialize(c.oldest_system); });
        EXPECT_TRUE(stop.ended_thread);
        EXPECT_EQ(stop.message, c.message);
        // A refused call must leave the library uninitialised. The next case and the test below
        // both start from that state in the same process.
        EXPECT_FALSE(COrvikTools::IsInitialized());
    }
    COrvikTools::SetSystemVersionSource(previous);
}

TEST(COrvikToolsStartup, StringManagerBeforeInitializeEndsTheThread) {
    // The refusal can only be seen while no earlier test in this executable has initialised the
    // library.
    ASSERT_FALSE(COrvikTools::IsInitialized());
    const Stop stop = RunOnOwnThread([] { StringManager manager; });
    EXPECT_TRUE(stop.ended_thread);
    EXPECT_EQ(stop.message, "You have to call COrvikTools::Initialize() first!\n");
}

}  // namespace
