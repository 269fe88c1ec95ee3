/*
 * Checks that events are made through a ZelEventGroup and work only with one. The group must be
 * created before AddEvent gives an event; it then hands out ids and masks until its 32 places are
 * used, and Destroy starts it afresh. The last two tests cover the event itself, without a group
 * and with a second thread waiting on it.
 */
#include "_zel/threads/ZelEvent.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "_zel/threads/ZelEventGroup.h"
#include "_zel/zel_Object/ZelResult.h"
#include "tests/_zel/zel_Object/TraceCapture.h"

namespace {

using zeltest::TraceCapture;

TEST(ZelEventGroupTest, AddEventNeedsACreatedGroup) {
    ZelEventGroup group;
    EXPECT_EQ(group.GetType(), ZelType::kEventGroup);
    EXPECT_EQ(group.AddEvent("e"), nullptr);
    ASSERT_EQ(group.Create("plain"), ZelResult::kOk);  // the name-only form also creates it
    EXPECT_NE(group.AddEvent("e"), nullptr);
}

// Ids run from 1 and the mask is the bit at id - 1: id 1 gives 1, id 32 gives 2^31 = 2147483648. A
// 32-bit mask has no bit for a 33rd event. Equal names are accepted.
TEST(ZelEventGroupTest, ThirtyTwoEventsWithIdsAndMasksThenNoMore) {
    ZelEventGroup group;
    int owner = 0;
    ASSERT_EQ(group.Create("group", &owner), ZelResult::kOk);
    EXPECT_EQ(group.GetOwner(), &owner);

    std::vector<ZelEvent*> events;
    for (int i = 0; i < ZelEventGroup::kMaxEvents; ++i) {
        events.push_back(group.AddEvent("e"));
        ASSERT_NE(events.back(), nullptr) << i;
        EXPECT_EQ(events.back()->GetGroup(), &group);
    }
    EXPECT_EQ(events.front()->GetId(), 1);
    EXPECT_EQ(events.front()->GetMask(), 1U);
    EXPECT_EQ(events.back()->GetId(), 32);
    EXPECT_EQ(events.back()->GetMask(), 2147483648U);
    EXPECT_EQ(group.AddEvent("33rd"), nullptr);
}

// The refused Create leaves the name as it was. Destroy clears name and owner, after which the
// same object can be created again and counts ids from 1.
TEST(ZelEventGroupTest, SecondCreateIsReportedAndDestroyEmptiesTheGroup) {
    TraceCapture capture;
    ZelEventGroup group;
    int owner = 0;
    ASSERT_EQ(group.Create("group", &owner), ZelResult::kOk);
    group.AddEvent("a");
    EXPECT_EQ(group.Create("other", nullptr), ZelResult::kWrongState);
    EXPECT_EQ(capture.ReportedModules(), (std::vector<std::string>{"_zel/threads/zel_Event"}));
    EXPECT_STREQ(group.GetName(), "group");

    group.Destroy();
    EXPECT_FALSE(group.IsCreated());
    EXPECT_EQ(group.GetOwner(), nullptr);
    EXPECT_STREQ(group.GetName(), "");

    ASSERT_EQ(group.Create("again", &owner), ZelResult::kOk);
    ZelEvent* first = group.AddEvent("first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 1);  // the old events are gone
}

// Wait returns an error code at once; blocking here would hang the test, as Set has no effect.
TEST(ZelEventTest, EventWithoutAGroupIsNotUsable) {
    ZelEvent event(0, "loose", nullptr);
    EXPECT_EQ(event.Wait(), ZelResult::kNoEventGroup);
    EXPECT_FALSE(event.Set());
    EXPECT_FALSE(event.IsSet());
}

TEST(ZelEventTest, SetReleasesAWaiterAndStaysSignalled) {
    ZelEventGroup group;
    ASSERT_EQ(group.Create("group", nullptr), ZelResult::kOk);
    ZelEvent* event = group.AddEvent("signal");
    ASSERT_NE(event, nullptr);
    EXPECT_STREQ(event->GetName(), "signal");
    EXPECT_FALSE(event->IsSet());

    // The waiter may start before or after Set; both orders must pass because the event stays
    // signalled. result is read only after join, which makes the thread's write visible. The
    // second Wait would block for good if the first had reset the event.
    int result = -1;
    std::thread waiter([&] { result = event->Wait(); });
    EXPECT_TRUE(event->Set());
    waiter.join();
    EXPECT_EQ(result, ZelResult::kOk);
    EXPECT_EQ(event->Wait(), ZelResult::kOk);
    EXPECT_TRUE(event->IsSet());
}

}  // namespace
