/*
 * Exercises the life cycle of ZelThread: Create, Terminate, Destroy and Create again, called by
 * the owner, by another thread and by the running body itself. TestThread runs one scripted Body
 * and records what it saw in atomics and in the body_entered event, which the tests read from
 * outside. Terminate only asks the body to end; the thread stays created, running and registered
 * until its owner calls Destroy, and ExpectStopped describes the state after that. The last test
 * covers the shared thread list and its mutex, which InRegistry uses for its lookups.
 */
#include "_zel/threads/ZelThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "_zel/threads/ZelThreadList.h"
#include "_zel/zel_Object/ZelResult.h"
#include "platform/ManualResetEvent.h"
#include "platform/TickCounter.h"
#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::TraceCapture;

const char kSameThreadTrace[] = " Problem: ZelThread::Destroy() -> called in same Thread !\n";

enum class Body {
    kReturnAtOnce,
    kUntilTerminated,
    kDestroySelf,
    kUntilTerminatedThenDestroySelf,
    kTerminateSelf,  // asks for its own end first thing, as a job cancelled from its own hook does
};

// Makes the protected events public for the tests and reports each run through its fields. Destroy
// waits for the body when the owner calls it, so fields read after that hold the final values of
// the run.
class TestThread : public ZelThread {
public:
    explicit TestThread(Body body) : body_(body) {}
    ~TestThread() override { Destroy(); }  // the body must not outlive this part

    using ZelThread::GetFinishedEvent;
    using ZelThread::GetStartedEvent;
    using ZelThread::GetTerminationEvent;

    int Run() override {
        if (body_ == Body::kTerminateSelf) {
            Terminate();
            // Read back on the same thread straight after the call, so a false here means that
            // something else cleared the request in between.
            request_seen_after_own_terminate = IsTerminateRequested();
        }
        ++runs;
        // Recorded before body_entered is set, so a test that has waited for that event reads
        // values from this run and not the initial ones.
        request_seen_at_start = IsTerminateRequested();
        termination_set_at_start = GetTerminationEvent()->IsSet();
        body_entered->Set();
        if (body_ == Body::kUntilTerminated || body_ == Body::kUntilTerminatedThenDestroySelf) {
            // The flag decides and the event only saves spinning. A request made before the body
            // gets here ends the loop without any wait.
            while (!IsTerminateRequested()) {
                GetTerminationEvent()->Wait();
            }
        }
        if (body_ == Body::kDestroySelf || body_ == Body::kUntilTerminatedThenDestroySelf) {
            // On its own thread Destroy returns without waiting for the body to end, so the lines
            // below still run and can record that the stop was requested.
            Destroy();
            request_seen_after_destroy = IsTerminateRequested();
        }
        // Set as the last step, so a true value seen after Destroy shows that Destroy waited for
        // the whole body.
        body_returned = true;
        return 0;
    }

    // Replaced by the test between runs, while no body runs.
    std::unique_ptr<platform::ManualResetEvent> body_entered = std::make_unique<platform::ManualResetEvent>();
    std::atomic<int> runs{0};
    // This flag and the next start as true, the value the tests do not want, so an expected false
    // also proves that the body ran and stored it.
    std::atomic<bool> request_seen_at_start{true};
    std::atomic<bool> termination_set_at_start{true};
    std::atomic<bool> request_seen_after_destroy{false};
    std::atomic<bool> body_returned{false};
    std::atomic<bool> request_seen_after_own_terminate{false};

private:
    Body body_;
};

bool InRegistry(const ZelThread& thread) {
    // Other threads may be adding or removing entries, so the lookup holds the registry's own
    // mutex. A negative index means the thread is not listed.
    std::lock_guard<ZelMutex> lock(GetThreadListMutex());
    return GetThreadList().IndexOf(&thread) >= 0;
}

// Holds both for a thread that was never created and for one that was destroyed. The terminate
// request is left out because it differs: it is false before the first Create and stays true after
// Destroy.
void ExpectStopped(TestThread& thread) {
    EXPECT_FALSE(thread.IsCreated());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetStartedEvent(), nullptr);
    EXPECT_EQ(thread.GetTerminationEvent(), nullptr);
    EXPECT_EQ(thread.GetFinishedEvent(), nullptr);
    EXPECT_FALSE(InRegistry(thread));
}

TEST(ZelThreadTest, ConstructedNamedButNotCreated) {
    TestThread thread(Body::kReturnAtOnce);
    EXPECT_EQ(thread.GetType(), ZelType::kThread);
    EXPECT_STREQ(thread.GetName(), "ZelThread");
    EXPECT_FALSE(thread.IsTerminateRequested());
    ExpectStopped(thread);
}

TEST(ZelThreadTest, BodyThatReturnsAtOnceStillGetsTerminateFromDestroy) {
    TraceCapture capture;
    TestThread thread(Body::kReturnAtOnce);
    ASSERT_EQ(thread.Create("quick"), ZelResult::kOk);
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_STREQ(thread.GetName(), "quick");
    // No wait is needed here: Create returns only once the started event is set.
    EXPECT_TRUE(thread.GetStartedEvent()->IsSet());
    EXPECT_TRUE(InRegistry(thread));

    // Waiting for the finished event puts the end of the body before Destroy, so the trace below
    // shows that Destroy calls Terminate even when nothing is left to stop.
    EXPECT_EQ(thread.GetFinishedEvent()->Wait(), ZelResult::kOk);
    EXPECT_TRUE(thread.body_returned);
    EXPECT_TRUE(thread.IsRunning());  // until Destroy

    thread.Destroy();
    EXPECT_EQ(capture.Text(), "ZelThread quick -> Terminate called\n");
    EXPECT_TRUE(thread.IsTerminateRequested());
    ExpectStopped(thread);
}

TEST(ZelThreadTest, DestroyStopsALoopingBodyAndReturnsAfterIt) {
    TestThread thread(Body::kUntilTerminated);
    ASSERT_EQ(thread.Create("looping"), ZelResult::kOk);
    thread.body_entered->Wait();
    EXPECT_FALSE(thread.request_seen_at_start);
    EXPECT_FALSE(thread.termination_set_at_start);
    EXPECT_TRUE(InRegistry(thread));

    thread.Destroy();
    EXPECT_TRUE(thread.body_returned);
    ExpectStopped(thread);
}

TEST(ZelThreadTest, TerminateEndsTheBodyButTheThreadRunsOnUntilDestroy) {
    TestThread thread(Body::kUntilTerminated);
    ASSERT_EQ(thread.Create("asked"), ZelResult::kOk);
    // Terminate comes from a thread that is neither the owner nor the body. It may arrive before
    // or after the body starts its loop, and the loop has to end in both cases.
    std::thread stopper([&thread] { thread.Terminate(); });
    stopper.join();
    EXPECT_EQ(thread.GetFinishedEvent()->Wait(), ZelResult::kOk);
    EXPECT_TRUE(thread.body_returned);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_TRUE(InRegistry(thread));
    thread.Destroy();
    ExpectStopped(thread);
}

// The body can call Terminate while Create is still at work in the owner. Create therefore has to
// clear an old request before it starts the thread; clearing it later could wipe out this new one.
TEST(ZelThreadTest, ATerminateFromTheBodyBeforeCreateHasReturnedIsKept) {
    TestThread thread(Body::kTerminateSelf);
    ASSERT_EQ(thread.Create("early"), ZelResult::kOk);
    EXPECT_EQ(thread.GetFinishedEvent()->Wait(), ZelResult::kOk);
    EXPECT_TRUE(thread.request_seen_after_own_terminate);
    thread.Destroy();
}

TEST(ZelThreadTest, TerminateBeforeCreateDoesNothing) {
    TraceCapture capture;
    TestThread thread(Body::kReturnAtOnce);
    thread.Terminate();
    // The request must not stick either, or it would look as if a stop had been asked for before
    // there was a thread.
    EXPECT_FALSE(thread.IsTerminateRequested());
    EXPECT_EQ(capture.Text(), "");
}

TEST(ZelThreadTest, DestroyOfANeverCreatedThreadChangesNothing) {
    TraceCapture capture;
    TestThread thread(Body::kReturnAtOnce);
    // Called twice to show that repeating it is harmless too: no trace, no change of name and no
    // run of the body.
    thread.Destroy();
    thread.Destroy();
    EXPECT_EQ(capture.Text(), "");
    EXPECT_STREQ(thread.GetName(), "ZelThread");
    EXPECT_EQ(thread.runs, 0);
    ExpectStopped(thread);
}

TEST(ZelThreadTest, SecondCreateIsReportedAndStopsTheThread) {
    TraceCapture capture;
    TestThread thread(Body::kUntilTerminated);
    ASSERT_EQ(thread.Create("one"), ZelResult::kOk);
    // The refused call is not neutral: besides returning kWrongState it stops the first thread and
    // waits for its body, while the name stays "one" and no second body runs.
    EXPECT_EQ(thread.Create("two"), ZelResult::kWrongState);
    // Only the error reports are compared, so other trace lines written during the stop do not
    // matter.
    EXPECT_EQ(capture.ReportedModules(), (std::vector<std::string>{"_zel/threads/zel_Thread"}));
    EXPECT_TRUE(thread.body_returned);
    EXPECT_EQ(thread.runs, 1);
    EXPECT_STREQ(thread.GetName(), "one");
    ExpectStopped(thread);
}

TEST(ZelThreadTest, CreateAfterDestroyStartsANewThreadWithFreshEvents) {
    TestThread thread(Body::kUntilTerminated);
    ASSERT_EQ(thread.Create("first"), ZelResult::kOk);
    thread.body_entered->Wait();
    thread.Destroy();  // leaves the request set and the old termination event signalled
    ASSERT_TRUE(thread.IsTerminateRequested());

    // Both traces of the first run are cleared here. With the old body_entered still set, the wait
    // below would return before the second body had started.
    thread.body_returned = false;
    thread.body_entered = std::make_unique<platform::ManualResetEvent>();
    ASSERT_EQ(thread.Create("second"), ZelResult::kOk);
    EXPECT_FALSE(thread.IsTerminateRequested());
    EXPECT_TRUE(thread.GetStartedEvent()->IsSet());
    EXPECT_FALSE(thread.GetTerminationEvent()->IsSet());
    EXPECT_TRUE(InRegistry(thread));
    thread.body_entered->Wait();
    thread.Destroy();
    EXPECT_EQ(thread.runs, 2);
    // Destroy has already waited for the second body, so these two values come from that run. A
    // request or an event left over from the first run would show up as true.
    EXPECT_FALSE(thread.request_seen_at_start);
    EXPECT_FALSE(thread.termination_set_at_start);
    EXPECT_TRUE(thread.body_returned);
    ExpectStopped(thread);
}

TEST(ZelThreadTest, DestroyFromTheBodyOnlyRequestsTheStop) {
    TraceCapture capture;
    TestThread thread(Body::kDestroySelf);
    ASSERT_EQ(thread.Create("self"), ZelResult::kOk);
    EXPECT_EQ(thread.GetFinishedEvent()->Wait(), ZelResult::kOk);
    EXPECT_TRUE(thread.request_seen_after_destroy);
    // The exact comparison also shows that this path writes the same-thread message instead of the
    // "Terminate called" line.
    EXPECT_EQ(capture.Text(), kSameThreadTrace);
    EXPECT_TRUE(thread.IsCreated());  // the owner's Destroy releases it
    EXPECT_TRUE(InRegistry(thread));

    thread.Destroy();
    ExpectStopped(thread);
}

// Owner and body are inside Destroy at the same time. The test would hang if the call from the
// body waited for its own thread, or for something the owner holds while it waits.
TEST(ZelThreadTest, DestroyFromTheBodyWhileTheOwnerWaitsInDestroy) {
    TraceCapture capture;
    TestThread thread(Body::kUntilTerminatedThenDestroySelf);
    ASSERT_EQ(thread.Create("both"), ZelResult::kOk);
    thread.body_entered->Wait();
    thread.Destroy();
    EXPECT_TRUE(thread.body_returned);
    // The order is fixed: the body reaches its own Destroy only after it has seen the request from
    // the owner's Terminate.
    EXPECT_EQ(capture.Text(), std::string("ZelThread both -> Terminate called\n") + kSameThreadTrace);
    ExpectStopped(thread);
}

std::atomic<uint32_t> g_ticks{0};
uint32_t FakeTicks() {
    return g_ticks.load();
}

TEST(ZelThreadTest, StopWatchMeasuresTheTimeSinceTheStart) {
    platform::SetTickSource(&FakeTicks);
    g_ticks = 100;
    TestThread thread(Body::kUntilTerminated);
    // Moved between construction and Create to tell the two start points apart: counting from
    // Create gives 5007 - 5000 = 7, counting from construction would give 4907.
    g_ticks = 5000;
    ASSERT_EQ(thread.Create("timed"), ZelResult::kOk);
    g_ticks = 5007;
    EXPECT_EQ(thread.GetStopWatch().GetTicks(), 7);
    thread.Destroy();
    platform::SetTickSource(nullptr);
}

// Four owners each run 25 rounds on one reused object, so 100 starts and stops compete for the
// shared registry. Failures are counted in an atomic and checked once after the joins.
TEST(ZelThreadTest, ManyThreadsStartAndStopAtOnce) {
    constexpr int kOwners = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> owners;
    std::atomic<int> failures{0};
    for (int o = 0; o < kOwners; ++o) {
        owners.emplace_back([&failures] {
            TestThread thread(Body::kUntilTerminated);
            for (int round = 0; round < kRounds; ++round) {
                if (thread.Create("worker") != ZelResult::kOk || !InRegistry(thread)) {
                    ++failures;
                }
                thread.Destroy();
                if (InRegistry(thread) || !thread.body_returned) {
                    ++failures;
                }
                // Cleared for the next round, which would otherwise pass on the old value. No body
                // is running at this point, so nothing else writes it.
                thread.body_returned = false;
            }
        });
    }
    for (auto& owner : owners) {
        owner.join();
    }
    EXPECT_EQ(failures, 0);
}

TEST(ZelThreadListTest, FirstUseFromSeveralThreadsAtOnceGivesOneRegistry) {
    constexpr int kThreads = 8;
    // Holds the threads back until all eight have arrived, so that their calls overlap as far as
    // possible.
    std::latch start(kThreads);
    std::vector<const void*> lists(kThreads);
    std::vector<const void*> mutexes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread writes only its own element, so the vectors need no lock, and the joins
            // come before the elements are compared.
            lists[static_cast<size_t>(t)] = &GetThreadList();
            mutexes[static_cast<size_t>(t)] = &GetThreadListMutex();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(lists[static_cast<size_t>(t)], lists[0]);
        EXPECT_EQ(mutexes[static_cast<size_t>(t)], mutexes[0]);
    }
    EXPECT_TRUE(GetThreadListMutex().IsCreated());
    EXPECT_STREQ(GetThreadListMutex().GetName(), "ZelThreadListMutex");
}

}  // namespace
