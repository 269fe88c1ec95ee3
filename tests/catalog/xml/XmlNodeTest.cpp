/*
 * Exercises XmlNode as an ordered tree: editing, lookup, printing, parsing, files and deep copies.
 * Most round-trip tests fill a node with BuildSample, send it through text or a file, and compare
 * the result with ExpectSameTree. White-space condensing is a process-wide switch shared by all
 * tests here, so a test that depends on it sets it first, and one that turns it off must turn it
 * on again.
 */
#include "catalog/xml/XmlNode.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/xml/XmlDocumentMode.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFile;

constexpr const char* kDeclarationLine = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// A small tree with attributes, texts and nested children.
void BuildSample(XmlNode& root) {
    // The sample covers the awkward cases for a round trip: all five characters XML escapes in an
    // attribute, a negative number, a child with empty text, and two siblings of the same name
    // that must stay separate and in order.
    root.SetName("catalog");
    root.SetAttribute("version", "2");
    root.SetAttribute("quote", "a<b>&\"c'");
    XmlNode* first = root.AddChild("item", "first text");
    first->SetAttributeInt("id", -5);
    first->AddChild("leaf", "");
    root.AddChild("item", "second");
}

// Compares names, texts, attributes and children by position, then recurses. The counts are
// asserted before the loops, because a shorter tree would return null for the missing positions. A
// failed assertion leaves only the current call, so the callers carry on with the remaining
// siblings.
void ExpectSameTree(const XmlNode& a, const XmlNode& b) {
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetText(), b.GetText());
    ASSERT_EQ(a.GetAttributeCount(), b.GetAttributeCount()) << a.GetName();
    for (int32_t i = 0; i < a.GetAttributeCount(); ++i) {
        EXPECT_EQ(a.GetAttributeAt(i)->GetName(), b.GetAttributeAt(i)->GetName());
        EXPECT_EQ(a.GetAttributeAt(i)->GetValue(), b.GetAttributeAt(i)->GetValue());
    }
    ASSERT_EQ(a.GetChildCount(), b.GetChildCount()) << a.GetName();
    for (int32_t i = 0; i < a.GetChildCount(); ++i) {
        ExpectSameTree(*a.GetChild(i), *b.GetChild(i));
    }
}

TEST(XmlNode, NewAndResetNodesAreAnEmptyRoot) {
    // Name, text, attribute and child are all filled, so each of them has to be cleared by Reset
    // for the checks to pass.
    XmlNode node("x", "t");
    node.SetAttribute("a", "1");
    node.AddChild("c", "");
    node.Reset();
    EXPECT_EQ(node.GetName(), "root");
    EXPECT_EQ(node.GetText(), "");
    EXPECT_EQ(node.GetAttributeCount(), 0);
    EXPECT_EQ(node.GetChildCount(), 0);
    EXPECT_EQ(XmlNode().GetName(), "root");
}

TEST(XmlNode, AttributeNamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    XmlNode node;
    node.SetAttribute("Name", "one");
    // The second call finds the attribute under its other spelling and changes only the value: the
    // name stays "Name" and the value becomes "two".
    node.SetAttribute("NAME", "two");
    ASSERT_EQ(node.GetAttributeCount(), 1);
    EXPECT_EQ(node.GetAttributeAt(0)->GetName(), "Name");
    EXPECT_EQ(node.GetAttribute("name", "none"), "two");
    EXPECT_EQ(node.FindAttribute("nAmE"), 0);
    EXPECT_EQ(node.FindAttribute("other"), -1);
    EXPECT_EQ(node.GetAttribute("other", "none"), "none");
    EXPECT_EQ(node.GetAttributeAt(1), nullptr);
    EXPECT_EQ(node.GetAttributeAt(-1), nullptr);
}

TEST(XmlNode, AttributeNumbersReadAsSignedDecimalOrGiveTheDefault) {
    struct Case {
        const char* value;
        int32_t expected;
    };
    // Blanks around the number are accepted, but anything else left over gives the default 7, as
    // do hex, an empty value and a doubled sign. The range ends exactly at int32_t: 2147483647 is
    // read, while 2147483648 gives 7 instead of wrapping.
    const Case cases[] = {
        {"-1", -1},         {" 12", 12},
        {"12 ", 12},        {"+5", 5},
        {"12abc", 7},       {"", 7},
        {"abc", 7},         {"0x10", 7},
        {"+-5", 7},         {"- 5", 7},
        {"1 2", 7},         {"2147483647", 2147483647},
        {"2147483648", 7},  {"-2147483648", INT32_MIN},
        {"-2147483649", 7}, {"99999999999999999999", 7},
    };
    for (const Case& c : cases) {
        XmlNode node;
        node.SetAttribute("n", c.value);
        EXPECT_EQ(node.GetAttributeInt("N", 7), c.expected) << '"' << c.value << '"';
    }
    XmlNode node;
    EXPECT_EQ(node.GetAttributeInt("missing", 7), 7);
    node.SetAttributeInt("n", INT32_MIN);
    EXPECT_EQ(node.GetAttribute("n", ""), "-2147483648");
}

TEST(XmlNode, FindChildCreatesOnlyWhenAsked) {
    XmlNode node;
    node.AddChild("First", "a");
    EXPECT_EQ(node.FindChild("FIRST", MissingChild::kNone)->GetText(), "a");
    EXPECT_EQ(node.FindChild("missing", MissingChild::kNone), nullptr);
    EXPECT_EQ(node.GetChildCount(), 1);
    // A created child gets the name as asked and an empty text, and goes to the end, here index 1.
    XmlNode* created = node.FindChild("missing", MissingChild::kCreate);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetName(), "missing");
    EXPECT_EQ(created->GetText(), "");
    EXPECT_EQ(node.GetChildCount(), 2);
    EXPECT_EQ(node.GetChild(1), created);
    EXPECT_EQ(node.GetChild(2), nullptr);
    // Appending null is ignored and must not leave an empty slot in the child list.
    node.AppendChild(nullptr);
    EXPECT_EQ(node.GetChildCount(), 2);
}

TEST(XmlNode, EmptyElementsPrintWithOpeningAndClosingTag) {
    XmlNode node("empty", "");
    const std::string text = node.ToText();
    EXPECT_EQ(text.find(kDeclarationLine), 0u) << text;
    EXPECT_NE(text.find("<empty></empty>"), std::string::npos) << text;
    EXPECT_EQ(text.find("/>"), std::string::npos) << text;
}

TEST(XmlNode, TextRoundTripKeepsNamesTextsAttributesAndOrder) {
    // The sample's texts hold only single inner blanks, so they come through condensing unchanged.
    xml::SetCondenseWhiteSpace(true);
    XmlNode original;
    BuildSample(original);
    XmlNode parsed;
    ASSERT_TRUE(parsed.Parse(original.ToText()));
    ExpectSameTree(original, parsed);
}

TEST(XmlNode, FileRoundTripKeepsTheTree) {
    TempFile file("tree.xml");
    XmlNode original;
    BuildSample(original);
    ASSERT_TRUE(original.SaveFile(file.Path()));
    EXPECT_EQ(file.Read().find(kDeclarationLine), 0u);
    XmlNode loaded;
    ASSERT_TRUE(loaded.LoadFile(file.Path()));
    ExpectSameTree(original, loaded);
}

// Restores the process-wide white-space switch at the end of a test.
class WhiteSpaceKept {
public:
    // The destructor sets condensing to on rather than to a remembered value, so a test using this
    // class leaves it on whatever it was before.
    WhiteSpaceKept() { xml::SetCondenseWhiteSpace(false); }
    ~WhiteSpaceKept() { xml::SetCondenseWhiteSpace(true); }
};

// A reader turns a raw carriage return into a line feed, and XML admits no raw control
// character but tab and line feed.
TEST(XmlNode, ControlCharactersRoundTripByteForByte) {
    // Must live until the last load below: with condensing on, the line ends in the texts would be
    // folded into blanks and the trees would differ.
    const WhiteSpaceKept white_space;
    XmlNode original("values", "line one\r\nline two\r");
    original.SetAttribute("cr", "a\rb");
    original.SetAttribute("crlf", "\r\n");
    original.SetAttribute("controls", "\x01\x08\x0B\x0C\x0E\x1B\x1F");
    original.SetAttribute("kept", "tab\there, line feed\nthere");
    original.AddChild("child", "x\ry");
    TempFile file("controls.xml");
    ASSERT_TRUE(original.SaveFile(file.Path()));
    const std::string written = file.Read();
    // A carriage return has to be written as a character reference, since a raw one would come
    // back as a line feed.
    EXPECT_NE(written.find("cr=\"a&#xD;b\""), std::string::npos) << written;
    EXPECT_NE(written.find("controls=\"&#x1;&#x8;&#xB;&#xC;&#xE;&#x1B;&#x1F;\""), std::string::npos)
        << written;
    for (const char c : written) {
        // The cast keeps bytes from 0x80 up from counting as negative, and so as control
        // characters, where char is signed.
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t')
            << "raw control byte " << static_cast<int>(c);
    }

    XmlNode loaded;
    ASSERT_TRUE(loaded.LoadFile(file.Path()));
    ExpectSameTree(original, loaded);
    TempFile again("controls_again.xml");
    ASSERT_TRUE(loaded.SaveFile(again.Path()));
    // Saving the loaded tree must give the same bytes, so repeated load and save cycles do not
    // alter a file.
    EXPECT_EQ(again.Read(), written);
    XmlNode parsed;
    ASSERT_TRUE(parsed.Parse(original.ToText()));
    ExpectSameTree(original, parsed);
}

TEST(XmlNode, DocumentsWithoutElement) {
    XmlNode node("old", "t");
    EXPECT_FALSE(node.Parse("<?xml version=\"1.0\"?><!-- nothing -->"));
    EXPECT_EQ(node.GetName(), "root");
    EXPECT_EQ(node.GetChildCount(), 0);

    TempFile file("noelement.xml");
    file.Write("<?xml version=\"1.0\"?>\n<!-- nothing -->\n");
    // Parse and LoadFile differ here: a document without an element makes Parse return false but
    // LoadFile return true. The name is set again so that "root" below proves the load itself
    // reset the node.
    node.SetName("old");
    EXPECT_TRUE(node.LoadFile(file.Path()));
    EXPECT_EQ(node.GetName(), "root");

    TempFile missing("missing.xml");
    EXPECT_FALSE(node.LoadFile(missing.Path()));
    EXPECT_FALSE(node.SaveFile(missing.Path() + "_no_such_dir/x.xml"));
}

TEST(XmlNode, LoadingKeepsElementsAttributesAndTheFirstTextOnly) {
    XmlNode node;
    // The text after <b/>, t2, is dropped, and so is the second top-level element. XML treats k
    // and K as two attributes, but the node merges them and the later value 2 wins.
    ASSERT_TRUE(node.Parse("<a k='1' K='2' z='3'>t1<!--c--><b/>t2<c>inner</c></a><second/>"));
    EXPECT_EQ(node.GetName(), "a");
    EXPECT_EQ(node.GetText(), "t1");
    ASSERT_EQ(node.GetAttributeCount(), 2);  // k and K are one attribute here
    EXPECT_EQ(node.GetAttribute("k", ""), "2");
    ASSERT_EQ(node.GetChildCount(), 2);
    EXPECT_EQ(node.GetChild(0)->GetName(), "b");
    EXPECT_EQ(node.GetChild(1)->GetText(), "inner");
}

TEST(XmlNode, WhiteSpaceFollowsTheProcessWideSwitch) {
    xml::SetCondenseWhiteSpace(true);
    XmlNode node;
    ASSERT_TRUE(node.Parse("<a>  x   y  </a>"));
    EXPECT_EQ(node.GetText(), "x y");
    xml::SetCondenseWhiteSpace(false);
    ASSERT_TRUE(node.Parse("<a>  x   y  </a>"));
    EXPECT_EQ(node.GetText(), "  x   y  ");
    xml::SetCondenseWhiteSpace(true);
}

TEST(XmlNode, CopyTreeFromMakesAnIndependentDeepCopy) {
    XmlNode original;
    BuildSample(original);
    XmlNode copy("stale", "stale");
    copy.AddChild("stale", "");
    copy.CopyTreeFrom(&original);
    ExpectSameTree(original, copy);
    original.GetChild(0)->SetText("changed");
    EXPECT_EQ(copy.GetChild(0)->GetText(), "first text");

    // Copying from null empties the node completely, including its name, whereas Reset gives it
    // the name "root".
    copy.CopyTreeFrom(nullptr);
    EXPECT_EQ(copy.GetName(), "");
    EXPECT_EQ(copy.GetChildCount(), 0);
    EXPECT_EQ(copy.GetAttributeCount(), 0);
}

TEST(XmlNode, CopyTreeFromItselfOrItsOwnChildIsSafe) {
    XmlNode node;
    BuildSample(node);
    // The copies below overwrite the tree they read from, so the expected state is kept in a
    // separate node beforehand.
    XmlNode reference;
    reference.CopyTreeFrom(&node);
    node.CopyTreeFrom(&node);
    ExpectSameTree(reference, node);

    // The source belongs to the children being replaced, so it must be read before they are
    // released; the node then becomes its own former first item.
    node.CopyTreeFrom(node.GetChild(0));
    ExpectSameTree(*reference.GetChild(0), node);
}

}  // namespace
