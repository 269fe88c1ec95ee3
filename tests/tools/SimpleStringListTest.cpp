/*
 * Covers the two text forms of a string list: one line with a separator and an escape character,
 * and a file with one item per line and backslash escapes. The tests write items out, read them
 * back and compare both the text and the items, so a change to one direction shows up against the
 * other. They also cover failing files and searching by text.
 */
#include "tools/SimpleStringList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

using Items = std::vector<std::string>;

Items ItemsOf(const SimpleStringList& list) {
    Items items;
    for (int32_t i = 0; i < list.Count(); ++i) {
        // GetItemText returns a pointer that is null outside the range; the loop stays below
        // Count, so it may be dereferenced.
        items.push_back(*list.GetItemText(i));
    }
    return items;
}

void AddAll(SimpleStringList& list, const Items& items) {
    for (const std::string& item : items) {
        list.AddText(item);
    }
}

using testsupport::TempFile;

TEST(SimpleStringList, SplitsLinesAtUnescapedSeparatorsAndJoinsThemBack) {
    struct Case {
        const char* line;
        Items items;
    };
    // Escapes are resolved from left to right: in a///,b the first two slashes give one slash and
    // the third makes the comma part of the item, so the result is the single item a/,b. An empty
    // line gives one empty item, not an empty list.
    const Case cases[] = {
        {"a,b/,c,,d", {"a", "b,c", "", "d"}},
        {"x//,y", {"x/", "y"}},
        {"", {""}},
        {",", {"", ""}},
        {"a,", {"a", ""}},
        {"Standard=0,HTTP=1", {"Standard=0", "HTTP=1"}},
        {"a///,b", {"a/,b"}},
        {"//", {"/"}},
    };
    for (const Case& c : cases) {
        SimpleStringList list(',', '/');
        list.FromString(c.line);
        EXPECT_EQ(ItemsOf(list), c.items) << c.line;
        EXPECT_EQ(list.ToString(), c.line) << c.line;
    }
}

TEST(SimpleStringList, EscapingKeepsSeparatorsAndEscapesInsideItems) {
    SimpleStringList list(',', '/');
    AddAll(list, {"x/", "y", "a,b", "/,/"});
    EXPECT_EQ(list.ToString(), "x//,y,a/,b,///,//");
    SimpleStringList back(',', '/');
    back.FromString(list.ToString());
    EXPECT_EQ(ItemsOf(back), ItemsOf(list));
    // A list without items also joins to an empty text, so that text read back would give one
    // empty item.
    EXPECT_EQ(SimpleStringList(',', '/').ToString(), "");
}

TEST(SimpleStringList, FromStringReplacesButLoadFromFileAppends) {
    TempFile file("append");
    file.Write("c\n");
    SimpleStringList list(',', '/');
    AddAll(list, {"old1", "old2"});
    list.FromString("a,b");
    EXPECT_EQ(ItemsOf(list), (Items{"a", "b"}));
    ASSERT_TRUE(list.LoadFromFile(file.Path()));
    EXPECT_EQ(ItemsOf(list), (Items{"a", "b", "c"}));
}

TEST(SimpleStringList, FileFormEscapesLineBreaksAndBackslashes) {
    TempFile file("roundtrip");
    // The second item is a backslash followed by the letter n, not a line feed. Its backslash is
    // doubled in the file, which keeps the two apart on reading.
    const Items items = {"line\nfeed", "back\\n", "", "cr\rhere"};
    SimpleStringList saved(',', '/');
    AddAll(saved, items);
    ASSERT_TRUE(saved.SaveToFile(file.Path()));
    EXPECT_EQ(file.Read(), "line\\nfeed\nback\\\\n\n\ncr\\rhere\n");

    // Other separator and escape characters here show that the file form does not depend on them.
    SimpleStringList loaded(';', '#');
    ASSERT_TRUE(loaded.LoadFromFile(file.Path()));
    EXPECT_EQ(ItemsOf(loaded), items);
}

TEST(SimpleStringList, ReaderAcceptsBothLineEndsAndUnknownEscapes) {
    struct Case {
        const char* name;
        std::string bytes;
        Items items;
    };
    // In the third case \x stays as it is, the next two backslashes become one, and the last one,
    // with nothing after it, stays too.
    const Case cases[] = {
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"empty middle line, no final line feed", "a\n\nb", {"a", "", "b"}},
        {"unknown escapes stay", "\\x\\\\\\", {"\\x\\\\"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        TempFile file("read");
        file.Write(c.bytes);
        SimpleStringList list(',', '/');
        ASSERT_TRUE(list.LoadFromFile(file.Path())) << c.name;
        EXPECT_EQ(ItemsOf(list), c.items) << c.name;
    }
}

TEST(SimpleStringList, UnusableFilesFailAndLeaveTheListAlone) {
    const testsupport::TempFolder folder;
    // The folder no_such_dir is not created, so opening the path fails for reading and for writing
    // alike.
    const std::string missing_dir = folder.File("no_such_dir/x");
    SimpleStringList list(',', '/');
    AddAll(list, {"keep"});
    EXPECT_FALSE(list.LoadFromFile(missing_dir));
    EXPECT_FALSE(list.SaveToFile(missing_dir));
    EXPECT_EQ(ItemsOf(list), (Items{"keep"}));
}

TEST(SimpleStringList, IndexOfComparesWithOrWithoutCase) {
    SimpleStringList list(',', '/');
    AddAll(list, {"Auto", "Standard", "standard"});
    // The second argument ignores case when true. The first match wins, so index 1 is found before
    // 2, and a mere prefix such as Stand does not match.
    EXPECT_EQ(list.IndexOf("STANDARD", false), -1);
    EXPECT_EQ(list.IndexOf("STANDARD", true), 1);
    EXPECT_EQ(list.IndexOf("standard", false), 2);
    EXPECT_EQ(list.IndexOf("Stand", true), -1);
    EXPECT_EQ(list.GetItemText(3), nullptr);
    EXPECT_EQ(list.GetItemText(-1), nullptr);
}

}  // namespace
