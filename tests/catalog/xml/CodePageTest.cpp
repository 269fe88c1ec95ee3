/*
 * Checks conversion between character code sets, first by direct calls and then by loading XML
 * trees. A table drives xml::ConvertCodeSet with explicit code set names, while the locale tests
 * switch LC_CTYPE and look at what the local coding then yields. Each of those holds a CtypeLocale
 * for its whole body and asserts Ok before comparing, so the old locale comes back even when an
 * assertion ends the test early.
 */
#include "catalog/xml/CodePage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "catalog/xml/XmlNode.h"
#include "catalog/xml/XmlTreeNode.h"

namespace {

// Switches LC_CTYPE for one test and restores it.
class CtypeLocale {
public:
    // A later setlocale call may overwrite the string this one returns, so the old name is copied
    // before the body switches the locale.
    explicit CtypeLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CtypeLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool Ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

struct ConversionCase {
    const char* label;
    std::string text;
    const char* from;
    const char* to;
    std::string expected;
};

TEST(CodePage, ConvertsBetweenCodeSetsAndReplacesWhatTheTargetLacks) {
    // A hex escape swallows every hex digit that follows, so literals are split before a letter
    // such as e. One ? can stand for several bytes: the euro sign E2 82 AC gives a single ?, and
    // so do the two stray bytes 80 80.
    const ConversionCase cases[] = {
        {"utf8 to latin1",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "UTF-8", "ISO-8859-1",
         "Gr\xFC\xDF"
         "e"},
        {"latin1 to utf8",
         "Gr\xFC\xDF"
         "e",
         "ISO-8859-1", "UTF-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"euro sign has no latin1 form",
         "a\xE2\x82\xAC"
         "b",
         "UTF-8", "ISO-8859-1", "a?b"},
        {"broken utf8 sequence", "a\xC3", "UTF-8", "ISO-8859-1", "a?"},
        {"stray continuation bytes", "\x80\x80z", "UTF-8", "ISO-8859-1", "?z"},
        {"high byte is no ascii", "x\xE9y", "ANSI_X3.4-1968", "UTF-8", "x?y"},
        {"embedded zero byte kept", std::string("a\0b", 3), "UTF-8", "ISO-8859-1", std::string("a\0b", 3)},
        {"unknown code set leaves text", "abc\xFF", "NO-SUCH-SET", "UTF-8", "abc\xFF"},
        {"utf8 spelled twice is identity", "\xFF", "utf8", "UTF-8", "\xFF"},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(xml::ConvertCodeSet(c.text, c.from, c.to), c.expected) << c.label;
    }
}

TEST(CodePage, LongTextsConvertCompletely) {
    std::string latin1;
    std::string utf8;
    for (int i = 0; i < 5000; ++i) {
        latin1 += "\xE4z";
        utf8 += "\xC3\xA4z";
    }
    EXPECT_EQ(xml::ConvertCodeSet(latin1, "ISO-8859-1", "UTF-8"), utf8);
    EXPECT_EQ(xml::ConvertCodeSet(utf8, "UTF-8", "ISO-8859-1"), latin1);
}

TEST(CodePage, UtfEightLocaleIsIdentity) {
    CtypeLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.Ok());
    // FF is not valid UTF-8, yet both directions must hand it back unchanged when the locale is
    // already UTF-8.
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xFF";
    EXPECT_EQ(xml::Utf8ToLocal(text), text);
    EXPECT_EQ(xml::LocalToUtf8(text), text);
}

TEST(CodePage, AsciiLocaleReplacesOtherCharactersOnLoading) {
    CtypeLocale locale("C");
    ASSERT_TRUE(locale.Ok());
    XmlNode node;
    ASSERT_TRUE(node.Parse("<a n=\"\xC3\xBC\">x\xC3\xBCy</a>"));
    EXPECT_EQ(node.GetText(), "x?y");
    EXPECT_EQ(node.GetAttribute("n", ""), "?");
}

TEST(CodePage, TreeKeepsUtf8WhenAskedWhateverTheLocale) {
    CtypeLocale locale("C");
    ASSERT_TRUE(locale.Ok());
    const struct {
        XmlTextCoding coding;
        const char* name;
        const char* text;
    } cases[] = {{XmlTextCoding::kLocal, "g?", "x?y"}, {XmlTextCoding::kUtf8, "g\xC3\xBC", "x\xC3\xBCy"}};
    for (const auto& c : cases) {
        XmlTreeNode tree(nullptr, c.coding);
        // Local coding converts element names as well as texts, so the child is found as g? there;
        // with kUtf8 the bytes C3 BC survive under the same C locale.
        tree.Parse("<r><g\xC3\xBC>x\xC3\xBCy</g\xC3\xBC></r>");
        const XmlTreeNode* child = tree.FindChild(c.name);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->GetText(), c.text);
    }
}

}  // namespace
