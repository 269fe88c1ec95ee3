#include "tools/MyCriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MyCriticalSection, HolderMayEnterAgainAndMustLeaveAsOften) {
    MyCriticalSection lock;
    lock.Enter();
    lock.Enter();
    lock.Leave();
    bool entered_elsewhere = false;
    lock.Leave();
    // Fully released: another thread gets it (a missing Leave would hang here).
    std::thread other([&] {
        lock.Enter();
        entered_elsewhere = true;
        lock.Leave();
    });
    other.join();
    EXPECT_TRUE(entered_elsewhere);
}

TEST(MyCriticalSection, SerialisesThreads) {
    constexpr int kRounds = 50000;
    MyCriticalSection lock;
    int counter = 0;  // deliberately plain: only the lock protects it
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            lock.Enter();
            ++counter;
            lock.Leave();
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(counter, 2 * kRounds);
}

}  // namespace
