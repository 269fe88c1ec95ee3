/*
 * Checks how ZelObjectList stores pointers, finds and removes them, and when it deletes the
 * objects. The constructor's flag decides ownership: with true, RemoveAll and the destructor
 * delete the items, with false they leave them alone. Items count their deletions in an int of the
 * test, which is declared before list and items so that it outlives both.
 */
#include "_zel/threads/ZelObjectList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts its deletions, so double deletes and leaks show.
struct Item {
    explicit Item(int* deletions) : deletions_(deletions) {}
    virtual ~Item() { ++*deletions_; }
    int* deletions_;
};

using List = ZelObjectList<Item, 16>;

// 15 items leave one of 16 slots free. The 16th would take it, so the storage grows to 32, and
// removing that item brings it back to 16.
TEST(ZelObjectListTest, StorageGrowsAndShrinksInStepsOf16WithAFreeSlot) {
    int deletions = 0;
    List list(true);
    EXPECT_EQ(list.GetStorageSize(), 16);
    for (int i = 0; i < 15; ++i) {
        list.Add(new Item(&deletions));
    }
    EXPECT_EQ(list.GetStorageSize(), 16);
    Item* sixteenth = new Item(&deletions);
    list.Add(sixteenth);
    EXPECT_EQ(list.GetCount(), 16);
    EXPECT_EQ(list.GetStorageSize(), 32);

    list.RemoveAt(15);
    EXPECT_EQ(list.GetCount(), 15);
    EXPECT_EQ(list.GetStorageSize(), 16);
    EXPECT_EQ(deletions, 0);  // removing never deletes
    delete sixteenth;
}

// With 4 items, -1 and 4 are the nearest indexes outside the range. The removed item no longer
// belongs to the list, so the test deletes it itself.
TEST(ZelObjectListTest, RemoveAtMovesLaterItemsDownAndIgnoresBadIndexes) {
    int deletions = 0;
    List list(true);
    std::vector<Item*> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(new Item(&deletions));
        list.Add(items.back());
    }
    for (int bad : {-1, 4}) {
        list.RemoveAt(bad);
        EXPECT_EQ(list.GetCount(), 4);
    }
    list.RemoveAt(1);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0), items[0]);
    EXPECT_EQ(list.GetAt(1), items[2]);
    EXPECT_EQ(list.GetAt(2), items[3]);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.IndexOf(items[1]), -1);
    EXPECT_EQ(list.IndexOf(items[3]), 2);
    delete items[1];
}

// The list must not own here: the item lives on the stack and is in the list twice. Null is stored
// as an entry of its own and can be found.
TEST(ZelObjectListTest, IndexOfFindsTheFirstPosition) {
    int deletions = 0;
    Item item(&deletions);
    ZelObjectList<Item, 16> list(false);
    list.Add(nullptr);
    list.Add(&item);
    list.Add(&item);
    EXPECT_EQ(list.IndexOf(&item), 1);
    EXPECT_EQ(list.IndexOf(nullptr), 0);
}

TEST(ZelObjectListTest, RemoveAllDeletesEachItemOnceOnlyWhenOwning) {
    int owned_deletions = 0;
    {
        List owning(true);
        for (int i = 0; i < 20; ++i) {
            owning.Add(new Item(&owned_deletions));
        }
        // A null entry takes a place, making 21 entries, but adds no deletion. RemoveAll also
        // shrinks the storage back to 16 and leaves the list usable.
        owning.Add(nullptr);
        owning.RemoveAll();
        EXPECT_EQ(owned_deletions, 20);
        EXPECT_EQ(owning.GetCount(), 0);
        EXPECT_EQ(owning.GetStorageSize(), 16);
        owning.Add(new Item(&owned_deletions));
    }
    EXPECT_EQ(owned_deletions, 21);  // the destructor empties the list as well

    int borrowed_deletions = 0;
    Item borrowed(&borrowed_deletions);
    {
        // Both ways of emptying are tried, RemoveAll and then the destructor at the end of the
        // scope.
        List not_owning(false);
        not_owning.Add(&borrowed);
        not_owning.RemoveAll();
        not_owning.Add(&borrowed);
    }
    EXPECT_EQ(borrowed_deletions, 0);
}

}  // namespace
