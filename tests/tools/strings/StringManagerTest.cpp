/*
 * Exercises the string table from loading to lookup. A manager gets its tree from a registered
 * resource or an XML file, and GetString() then walks group, key and language, answering with a
 * name from the request when a step fails. Adding a resource merges into the tree, while the two
 * load calls replace it, with different results for the "default" group. Some tests use the shared
 * instance behind the free functions and TextSource, so they set the state they need themselves.
 * The library must be initialised before the first manager is built, which the fixture does.
 */
#include "tools/strings/StringManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/support/TempFolder.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/FileError.h"
#include "tools/strings/StringResources.h"
#include "tools/strings/SystemLanguage.h"
#include "tools/strings/TextSource.h"

namespace {

// IDS_ONLY_EN and HELLO have no German text on purpose: they show what a lookup answers when group
// and key exist but the language does not.
constexpr const char* kDialogTable = R"(<?xml version="1.0" encoding="utf-8"?>
<strings>
  <stringtable>
    <OrvikDialogs>
      <IDS_OK><de>Bestätigen</de><en>Confirm</en></IDS_OK>
      <IDS_ONLY_EN><en>English only</en></IDS_ONLY_EN>
    </OrvikDialogs>
    <default>
      <HELLO><en>Hello</en></HELLO>
    </default>
  </stringtable>
</strings>)";

// The two resources spell the group and the shared key in different case, so merging them works
// only if names are matched without regard to case.
constexpr const char* kFirstResource = R"(<r><stringtable><g>
  <shared><en>first</en></shared><own><en>only in first</en></own>
</g></stringtable></r>)";
constexpr const char* kSecondResource = R"(<r><stringtable><G>
  <SHARED><en>second</en></SHARED>
</G></stringtable></r>)";
// Well-formed XML with a group, key and text but no "stringtable" element, to tell a missing table
// apart from a parse failure.
constexpr const char* kNoTableResource = "<other><g><k><en>x</en></k></g></other>";

class StringManagerTest : public testing::Test {
protected:
    // Runs once for each suite built on this fixture, so also for Lookup and Escapes. Within one
    // process the same names are then registered again with the same content.
    static void SetUpTestSuite() {
        COrvikTools::Initialize(0);
        RegisterStringResource("TestDialogs", kDialogTable);
        RegisterStringResource("First", kFirstResource);
        RegisterStringResource("Second", kSecondResource);
        RegisterStringResource("NoTable", kNoTableResource);
    }
};

// One request and its answer. The members are in the order the rows below are written in, so
// moving one silently changes what the rows mean where the types allow it.
struct LookupCase {
    friend void PrintTo(const LookupCase& c, std::ostream* out) {
        *out << c.key << "/" << c.group << "/" << c.language;
    }
    bool with_table;
    const char* key;
    const char* group;
    const char* language;  // empty: the current language, "de"
    const char* expected;
};

class Lookup : public StringManagerTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, AnswersTheTextOrANameFromTheRequest) {
    const LookupCase& c = GetParam();
    StringManager manager;
    // A new manager takes its language from the environment, so it is fixed here to make the rows
    // with an empty language independent of the machine.
    ASSERT_TRUE(manager.SetLanguage("de"));
    if (c.with_table) {
        ASSERT_TRUE(manager.AddFromResource("TestDialogs"));
    }
    EXPECT_EQ(manager.GetString(c.key, c.group, c.language), c.expected);
}

// A missing group answers with the group name, and a missing key or language with the key. The
// name comes back as the caller spelled it: "hello" in "DEFAULT" finds the stored HELLO, has no
// "fr" text, and answers "hello". An empty group name means "default".
INSTANTIATE_TEST_SUITE_P(StringManager, Lookup,
                         testing::Values(
                             // No table: only the empty "default" group exists.
                             LookupCase{false, "IDS_OK", "OrvikDialogs", "", "OrvikDialogs"},
                             LookupCase{false, "IDS_OK", "default", "", "IDS_OK"},
                             LookupCase{false, "IDS_OK", "", "en", "IDS_OK"},
                             // With a table.
                             LookupCase{true, "IDS_OK", "OrvikDialogs", "", "Bestätigen"},
                             LookupCase{true, "IDS_OK", "OrvikDialogs", "en", "Confirm"},
                             LookupCase{true, "ids_ok", "orvikdialogs", "EN", "Confirm"},
                             LookupCase{true, "IDS_ONLY_EN", "OrvikDialogs", "de", "IDS_ONLY_EN"},
                             LookupCase{true, "IDS_MISSING", "OrvikDialogs", "en", "IDS_MISSING"},
                             LookupCase{true, "IDS_OK", "NoSuchGroup", "en", "NoSuchGroup"},
                             LookupCase{true, "HELLO", "", "en", "Hello"},
                             LookupCase{true, "hello", "DEFAULT", "fr", "hello"}));

struct EscapeCase {
    friend void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.stored; }
    const char* stored;
    std::string expected;
};

class Escapes : public StringManagerTest, public testing::WithParamInterface<EscapeCase> {};

TEST_P(Escapes, AreReplacedInTheirOrder) {
    const EscapeCase& c = GetParam();
    StringManager manager;
    // Builds the entry directly in the tree, so the stored characters reach the lookup without an
    // XML parser in between. The group can be used at once because a new manager already has an
    // empty "default".
    manager.GetGroup("default")->AddChild("KEY")->AddChild("en", c.stored);
    EXPECT_EQ(manager.GetString("key", "", "en"), c.expected);
}

// In these literals "\\t" is a backslash and a t, as a table would store them. The replacement
// happens on lookup: "1\\r\\n2\\t\\0" loses its \0 and ends with a real tab. Unknown sequences
// such as \x and a lone backslash stay as they are.
INSTANTIATE_TEST_SUITE_P(StringManager, Escapes,
                         testing::Values(EscapeCase{"a\\tb", "a\tb"}, EscapeCase{"\\0", ""},
                                         EscapeCase{"plain text", "plain text"}, EscapeCase{"a\\xb", "a\\xb"},
                                         EscapeCase{"1\\r\\n2\\t\\0", "1\r\n2\t"}, EscapeCase{"\\", "\\"},
                                         // The \n pass runs before \0 is removed, so the backslash and
                                         // the n it brings together stay two characters.
                                         EscapeCase{"\\\\0n", "\\n"},
                                         // A doubled backslash is no escape: the second one and r are.
                                         EscapeCase{"\\\\r", "\\\r"}));

TEST_F(StringManagerTest, EmptyLanguageIsRefusedAndKeepsTheCurrentOne) {
    StringManager manager;
    // "fr" is neither of the two languages a locale name can give, so finding it afterwards proves
    // that it was kept and not chosen anew.
    ASSERT_TRUE(manager.SetLanguage("fr"));
    EXPECT_FALSE(manager.SetLanguage(""));
    EXPECT_EQ(manager.GetLanguage(), "fr");
}

TEST_F(StringManagerTest, FreeFunctionsForwardToTheInstance) {
    // This changes the instance shared by the whole process, and nothing sets it back. Later tests
    // that use the instance must choose their own language.
    ASSERT_TRUE(SetLanguage("it"));
    EXPECT_EQ(GetLanguage(), "it");
    EXPECT_EQ(StringManager::GetInstance().GetLanguage(), "it");
    EXPECT_FALSE(SetLanguage(""));
    EXPECT_EQ(GetLanguage(), "it");
    EXPECT_EQ(&StringManager::GetInstance(), &StringManager::GetInstance());
}

TEST_F(StringManagerTest, TextSourceAsksTheInstanceForItsGroupAndLanguage) {
    StringManager& instance = StringManager::GetInstance();
    // The instance may still hold strings from an earlier test, so the table is emptied before it
    // is filled.
    instance.Reset();
    ASSERT_TRUE(instance.SetLanguage("de"));
    ASSERT_TRUE(instance.AddFromResource("TestDialogs"));
    EXPECT_EQ(TextSource("OrvikDialogs").Get("IDS_OK"), "Bestätigen");
    EXPECT_EQ(TextSource("OrvikDialogs", "en").Get("IDS_OK"), "Confirm");
    EXPECT_EQ(TextSource().Get("HELLO"), "HELLO");  // default group, no "de" text
    EXPECT_EQ(TextSource("", "en").Get("HELLO"), "Hello");
    // Leaves the shared table empty for the tests that follow. With the group gone, the same
    // request now answers with the group name.
    instance.Reset();
    EXPECT_EQ(TextSource("OrvikDialogs").Get("IDS_OK"), "OrvikDialogs");
}

// Sets an environment variable for the scope of the object, or removes it for nullptr.
class ScopedEnvironment {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as the literals
    // used below do.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) {
            // Copied before Set() runs, because changing the environment may invalidate the
            // pointer that getenv() returned.
            old_ = old;
        }
        Set(value);
    }
    // Objects for the same variable may be nested: they are destroyed in reverse order, so each
    // one puts back the value it found.
    ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    // Empty when the variable did not exist. That is kept apart from a variable set to "", which
    // has to be restored as an empty string.
    std::optional<std::string> old_;
};

// Territory, character set and modifier do not matter: "de_AT@euro" gives "de" just as plain "de"
// does. An empty name falls to "en".
TEST(SystemLanguage, GermanLocalesGiveDeAndAllOthersEn) {
    EXPECT_EQ(LanguageForLocaleName("de_DE.UTF-8"), "de");
    EXPECT_EQ(LanguageForLocaleName("de_AT@euro"), "de");
    EXPECT_EQ(LanguageForLocaleName("de"), "de");
    EXPECT_EQ(LanguageForLocaleName("en_GB.UTF-8"), "en");
    EXPECT_EQ(LanguageForLocaleName("fr_FR"), "en");
    EXPECT_EQ(LanguageForLocaleName("C"), "en");
    EXPECT_EQ(LanguageForLocaleName(""), "en");
}

// LC_ALL counts before LC_MESSAGES, and that before LANG. All three are set here so that the
// machine's own locale cannot decide the result, and each check builds a new manager because the
// language is taken on construction.
TEST_F(StringManagerTest, NewManagerTakesTheLanguageOfTheMessagesLocale) {
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    ScopedEnvironment lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(StringManager().GetLanguage(), "de");
    {
        ScopedEnvironment english_messages("LC_MESSAGES", "en_US.UTF-8");
        EXPECT_EQ(StringManager().GetLanguage(), "en");
    }
    // An empty value counts as not set, so the choice falls through to the German LANG.
    ScopedEnvironment empty_messages("LC_MESSAGES", "");
    EXPECT_EQ(StringManager().GetLanguage(), "de");
    // "C" is a real value, so it wins over the German LANG and gives "en".
    ScopedEnvironment c_all("LC_ALL", "C");
    EXPECT_EQ(StringManager().GetLanguage(), "en");
}

// A string table file of the running test, removed when the object goes.
class TempFile : public testsupport::TempFile {
public:
    explicit TempFile(const std::string& content) : testsupport::TempFile("strings.xml") { Write(content); }
};

// A missing path, broken XML, XML without a table and an empty file all give the same cause,
// kFileNotFound. Callers therefore cannot tell from the cause whether the file exists.
TEST_F(StringManagerTest, LoadFromFileWithoutAStringTableThrowsAndKeepsTheTable) {
    const TempFile not_xml("this is not xml <");
    const TempFile without_table(kNoTableResource);
    const TempFile empty_document("");
    for (const std::string& path : {std::string("/nonexistent/strings.xml"), not_xml.Path(),
                                    without_table.Path(), empty_document.Path()}) {
        SCOPED_TRACE(path);
        StringManager manager;
        ASSERT_TRUE(manager.AddFromResource("TestDialogs"));
        try {
            manager.LoadFromFile(path);
            // Reached only if LoadFromFile() returns. Without it the test would pass when nothing
            // is thrown.
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& error) {
            EXPECT_EQ(error.GetCause(), FileError::Cause::kFileNotFound);
            EXPECT_EQ(error.GetFileName(), path);
        }
        // The strings loaded before the failed call must still be there, so a file has to prove
        // usable before the old table is given up.
        EXPECT_EQ(manager.GetString("IDS_OK", "OrvikDialogs", "en"), "Confirm");
    }
}

TEST_F(StringManagerTest, LoadFromFileReplacesTheWholeTable) {
    // The name of the root element does not matter, and "StringTable" is found in spite of its
    // capitals. In a raw literal the \t stays two characters, which the lookup turns into a tab.
    const TempFile file(R"(<root><StringTable><Files><IDS_OPEN><en>Open\tfile</en></IDS_OPEN></Files>
                           <default><Greeting><en>Hi</en></Greeting></default></StringTable></root>)");
    StringManager manager;
    ASSERT_TRUE(manager.AddFromResource("TestDialogs"));
    EXPECT_TRUE(manager.LoadFromFile(file.Path()));
    EXPECT_EQ(manager.GetString("IDS_OPEN", "files", "en"), "Open\tfile");
    EXPECT_EQ(manager.GetString("greeting", "", "en"), "Hi");
    // The two old strings fail at different steps. The OrvikDialogs group is gone, so its name
    // comes back, while "default" exists in the new file without HELLO, so the key comes back.
    EXPECT_EQ(manager.GetString("IDS_OK", "OrvikDialogs", "en"), "OrvikDialogs");
    EXPECT_EQ(manager.GetString("HELLO", "", "en"), "HELLO");

    // This table has no "default" group of its own, so any such group found afterwards cannot come
    // from the file.
    const TempFile bare(R"(<x><stringtable><Other/></stringtable></x>)");
    EXPECT_TRUE(manager.LoadFromFile(bare.Path()));
    ASSERT_NE(manager.GetGroup("default"), nullptr);  // the reset's empty group stays
    EXPECT_TRUE(manager.GetGroup("default")->GetChildren().empty());
    EXPECT_EQ(manager.GetGroup("files"), nullptr);
    EXPECT_NE(manager.GetGroup("OTHER"), nullptr);
}

TEST_F(StringManagerTest, AddFromResourceTwiceLeavesTheSecondTextOfASharedKey) {
    StringManager manager;
    // Resource names are matched without regard to case as well: this one was registered as
    // "First".
    EXPECT_TRUE(manager.AddFromResource("first"));
    EXPECT_TRUE(manager.AddFromResource("SECOND"));
    EXPECT_EQ(manager.GetString("shared", "g", "en"), "second");
    // A key that only the first resource has survives the second call, so groups are merged and
    // not replaced.
    EXPECT_EQ(manager.GetString("own", "g", "en"), "only in first");
    EXPECT_NE(manager.GetGroup("default"), nullptr);
}

TEST_F(StringManagerTest, AddFromResourceRefusesMissingAndTablelessResources) {
    StringManager manager;
    ASSERT_TRUE(manager.AddFromResource("TestDialogs"));
    // Both refusals return false instead of throwing as LoadFromFile() does, and neither touches
    // the strings already there.
    EXPECT_FALSE(manager.AddFromResource("NoSuchResource"));
    EXPECT_FALSE(manager.AddFromResource("NoTable"));
    EXPECT_EQ(manager.GetString("IDS_OK", "OrvikDialogs", "en"), "Confirm");
}

TEST_F(StringManagerTest, LoadFromResourceReplacesTheWholeTree) {
    StringManager manager;
    // A failed load must leave the tree as it was, here with the "default" group of a new manager.
    EXPECT_FALSE(manager.LoadFromResource("NoSuchResource"));
    EXPECT_NE(manager.GetGroup("default"), nullptr);

    ASSERT_TRUE(manager.AddFromResource("TestDialogs"));
    // Unlike AddFromResource(), this drops the strings added before, so the OrvikDialogs group no
    // longer answers.
    EXPECT_TRUE(manager.LoadFromResource("First"));
    EXPECT_EQ(manager.GetString("shared", "g", "en"), "first");
    EXPECT_EQ(manager.GetString("IDS_OK", "OrvikDialogs", "en"), "OrvikDialogs");
    // Not even the "default" group is left, so an empty group answers with itself.
    EXPECT_EQ(manager.GetGroup("default"), nullptr);
    EXPECT_EQ(manager.GetString("HELLO", "", "en"), "");

    // Found, so true, although it has no "stringtable"; asking for one adds it.
    EXPECT_TRUE(manager.LoadFromResource("NoTable"));
    EXPECT_EQ(manager.GetString("k", "g", "en"), "g");
    XmlTreeNode* table = manager.GetStringTable();
    ASSERT_NE(table, nullptr);
    // A second request must find the table that is now there, not add another one.
    EXPECT_EQ(manager.GetStringTable(), table);
    EXPECT_TRUE(table->GetChildren().empty());
}

TEST_F(StringManagerTest, ResetLeavesOnlyTheEmptyDefaultGroup) {
    StringManager manager;
    ASSERT_TRUE(manager.AddFromResource("TestDialogs"));
    manager.Reset();
    // Looks at the tree itself, because GetString() would answer with a name and could not show
    // that no other group is left.
    const std::vector<XmlTreeNode*> groups = manager.GetStringTable()->GetChildren();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->GetName(), "default");
    EXPECT_TRUE(groups[0]->GetChildren().empty());
    EXPECT_EQ(manager.GetGroup("OrvikDialogs"), nullptr);
}

// Only what follows the last dot of the file name is replaced, so "tool.v2.bin" becomes
// "tool.v2.xml". Without such a dot, ".xml" is appended.
TEST(StringManagerPaths, DefaultFilePathReplacesTheExtensionOfTheFileName) {
    EXPECT_EQ(StringManager::DefaultFilePathFor("/opt/zel/Updater.exe"), "/opt/zel/Updater.xml");
    EXPECT_EQ(StringManager::DefaultFilePathFor("/opt/zel/tool.v2.bin"), "/opt/zel/tool.v2.xml");
    // A dot in a folder name is not the file's extension.
    EXPECT_EQ(StringManager::DefaultFilePathFor("/opt/zel.d/updater"), "/opt/zel.d/updater.xml");
    EXPECT_EQ(StringManager::DefaultFilePathFor("updater"), "updater.xml");
    EXPECT_EQ(StringManager::DefaultFilePathFor("./updater"), "./updater.xml");

    // Just the two ends are checked, because the folder in between depends on where the tests are
    // run.
    const std::string path = StringManager::GetDefaultFilePath();
    EXPECT_TRUE(path.starts_with("/")) << path;
    EXPECT_TRUE(path.ends_with("/strings_tests.xml")) << path;
}

}  // namespace
