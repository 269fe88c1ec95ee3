/*
 * Checks a list of pointers for three things: how its slot array grows and shrinks, who deletes an
 * element, and what happens with an index out of range. The elements add to a counter in their
 * destructor, so a test can tell an element that was deleted from one that was merely taken out of
 * the list. The counter is declared before the list in the tests, because the list's destructor
 * may still delete elements that write to it.
 */
#include "tools/ObjectList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Counts its own destruction so tests see who deleted what.
struct Tracked {
    Tracked(int id_value, int* deaths_counter) : id(id_value), deaths(deaths_counter) {}
    ~Tracked() { ++*deaths; }
    int id;
    int* deaths;
};

using List = ObjectList<Tracked, 16>;

std::vector<int> Ids(const List& list) {
    std::vector<int> ids;
    for (int32_t i = 0; i < list.Count(); ++i) {
        ids.push_back(list.GetAt(i)->id);
    }
    return ids;
}

// The expected size keeps at least one slot spare: 15 elements need 16 slots, but 16 elements
// already need 32.
int32_t ExpectedSlots(int32_t count) {
    return (count / 16 + 1) * 16;
}

TEST(ObjectList, SlotArrayFollowsTheCountInStepsOfN) {
    int deaths = 0;
    List list;
    EXPECT_EQ(list.SlotCount(), 0);
    list.Add(new Tracked(0, &deaths));
    EXPECT_EQ(list.SlotCount(), 16);
    for (int i = 1; i < 16; ++i) {
        list.Add(new Tracked(i, &deaths));
    }
    EXPECT_EQ(list.SlotCount(), 32);
    // Going from 16 elements back to 15 crosses the step, so the array must shrink at once.
    list.RemoveAt(0, true);
    EXPECT_EQ(list.SlotCount(), 16);

    for (int i = 0; i < 40; ++i) {
        list.Add(new Tracked(100 + i, &deaths));
        ASSERT_EQ(list.SlotCount(), ExpectedSlots(list.Count())) << list.Count();
    }
    // Removing from the middle makes the list close a gap on the way down from 55 elements.
    while (list.Count() > 0) {
        list.RemoveAt(list.Count() / 2, true);
        ASSERT_EQ(list.SlotCount(), ExpectedSlots(list.Count())) << list.Count();
    }
    EXPECT_EQ(list.CapacityBytes(), 16 * static_cast<int32_t>(sizeof(Tracked*)));
    EXPECT_EQ(List::kStepBytes, 16 * static_cast<int32_t>(sizeof(Tracked*)));
    // 16 elements from the first part and 40 from the loop, each deleted once.
    EXPECT_EQ(deaths, 56);
}

TEST(ObjectList, TakingHandsTheElementOverAndKeepsTheRestInOrder) {
    int deaths = 0;
    List list;
    for (int i = 1; i <= 3; ++i) {
        list.Add(new Tracked(i, &deaths));
    }
    // Taking with true passes ownership to the caller, hence the unique_ptr; the count of deaths
    // must stay 0.
    std::unique_ptr<Tracked> taken(list.Get(0, true));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->id, 1);
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3}));
    EXPECT_EQ(deaths, 0);

    EXPECT_EQ(list.Get(1, false)->id, 3);
    EXPECT_EQ(list.Count(), 2);
    for (const int32_t outside : {-1, 2}) {
        EXPECT_EQ(list.Get(outside, true), nullptr);
        EXPECT_EQ(list.GetAt(outside), nullptr);
    }
}

TEST(ObjectList, RemoveAtDeletesOnlyWhenAskedAndIgnoresBadIndices) {
    int deaths = 0;
    List list;
    for (int i = 1; i <= 4; ++i) {
        list.Add(new Tracked(i, &deaths));
    }
    list.RemoveAt(-1, true);
    list.RemoveAt(list.Count(), true);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));

    list.RemoveAt(1, true);
    EXPECT_EQ(deaths, 1);
    // Index 2 now holds id 4. The pointer is fetched first because the list forgets it without
    // deleting it.
    Tracked* kept = list.GetAt(2);
    list.RemoveAt(2, false);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
    delete kept;
}

TEST(ObjectList, ClearAndDestructionDeleteEveryElement) {
    int deaths = 0;
    {
        List list;
        list.Clear();
        EXPECT_EQ(list.SlotCount(), 16);  // clearing allocates the first array
        for (int i = 0; i < 20; ++i) {
            list.Add(new Tracked(i, &deaths));
        }
        list.Clear();
        EXPECT_EQ(deaths, 20);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.SlotCount(), 16);
        EXPECT_EQ(list.GetAt(0), nullptr);
        list.Add(new Tracked(99, &deaths));
        list.Add(new Tracked(98, &deaths));
        EXPECT_EQ(list.ReservedHook(nullptr), &list);
    }
    // The 20 cleared elements plus the two still in the list when its scope ended.
    EXPECT_EQ(deaths, 22);
}

}  // namespace
