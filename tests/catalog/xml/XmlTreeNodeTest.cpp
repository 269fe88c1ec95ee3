/*
 * Exercises XmlTreeNode, where children are keyed by name without regard to case, so adding,
 * parsing and merging all fold equal names into one child. New text replaces the old, while
 * attributes and grandchildren accumulate. Attribute names, in contrast, match exactly. Loading
 * also changes the process-wide white-space switch, which the last test checks and then sets back.
 */
#include "catalog/xml/XmlTreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/xml/XmlDocumentMode.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFile;

TEST(XmlTreeNode, NewNodeIsAnEmptyRoot) {
    XmlTreeNode node;
    EXPECT_EQ(node.GetName(), "root");
    EXPECT_EQ(node.GetText(), "");
    EXPECT_EQ(node.GetParent(), nullptr);
    EXPECT_TRUE(node.GetChildren().empty());
    EXPECT_TRUE(node.GetAttributeNames().empty());
}

TEST(XmlTreeNode, SiblingsThatDifferOnlyInCaseMergeIntoOneChild) {
    XmlTreeNode root;
    // The second element A lands in the child made for a: the text becomes "two", while x and k
    // from the first stay beside y and m.
    root.Parse("<r><a x='1'>one<k/></a><A y='2'>two<m/></A></r>");
    ASSERT_EQ(root.GetChildren().size(), 1u);
    XmlTreeNode* child = root.FindChild("a");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(root.FindChild("A"), child);
    EXPECT_EQ(child->GetText(), "two");
    EXPECT_EQ(child->GetAttribute("x", ""), "1");
    EXPECT_EQ(child->GetAttribute("y", ""), "2");
    EXPECT_NE(child->FindChild("K"), nullptr);
    EXPECT_NE(child->FindChild("m"), nullptr);
    EXPECT_EQ(child->GetParent(), &root);
}

TEST(XmlTreeNode, AttributeNamesAreExact) {
    XmlTreeNode node;
    node.SetAttribute("id", "7");
    EXPECT_EQ(node.GetAttribute("id", "d"), "7");
    EXPECT_EQ(node.GetAttribute("ID", "d"), "d");
    EXPECT_EQ(node.GetAttributeNames(), std::vector<std::string>{"id"});
}

TEST(XmlTreeNode, AddChildOfAnExistingNameReplacesItsTextOnly) {
    XmlTreeNode node;
    XmlTreeNode* first = node.AddChild("Key", "old");
    first->AddChild("inner");
    // The omitted text counts as empty and replaces "old"; the first spelling "Key" and the inner
    // child remain.
    XmlTreeNode* second = node.AddChild("KEY");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetName(), "Key");
    EXPECT_EQ(second->GetText(), "");
    EXPECT_NE(second->FindChild("inner"), nullptr);
    EXPECT_EQ(node.FindChild("missing"), nullptr);
}

TEST(XmlTreeNode, MergeFromReplacesTextsAndKeepsWhatTheOtherLacks) {
    XmlTreeNode target;
    target.AddChild("x", "old");
    target.AddChild("y", "keep");
    target.SetAttribute("a", "1");
    XmlTreeNode other;
    other.SetText("other text");
    // "X" must meet the existing "x", replacing its text and bringing along the attribute deep; y
    // has no counterpart and stays as it was.
    other.AddChild("X", "new")->SetAttribute("deep", "d");
    other.SetAttribute("b", "2");
    target.MergeFrom(other);
    EXPECT_EQ(target.GetText(), "other text");
    EXPECT_EQ(target.FindChild("x")->GetText(), "new");
    EXPECT_EQ(target.FindChild("x")->GetAttribute("deep", ""), "d");
    EXPECT_EQ(target.FindChild("y")->GetText(), "keep");
    EXPECT_EQ(target.GetAttribute("a", ""), "1");
    EXPECT_EQ(target.GetAttribute("b", ""), "2");
}

TEST(XmlTreeNode, ParseClearsFirstAndLoadFileAdds) {
    TempFile file("tree.xml");
    file.Write("<r><from_file>f</from_file></r>");
    XmlTreeNode node;
    node.Parse("<r><from_text>t</from_text></r>");
    // LoadFile merges into what is already there, so the child from the parsed text must survive;
    // a missing file further down changes nothing.
    node.LoadFile(file.Path());
    EXPECT_NE(node.FindChild("from_text"), nullptr);
    EXPECT_NE(node.FindChild("from_file"), nullptr);

    TempFile missing("missing.xml");
    node.LoadFile(missing.Path());
    EXPECT_NE(node.FindChild("from_text"), nullptr);

    // The old children are cleared before the text is refused, so the node ends up with none
    // rather than with the previous ones.
    node.Parse("<r><unclosed></r>");
    EXPECT_TRUE(node.GetChildren().empty());
    EXPECT_EQ(node.GetName(), "r");  // Clear keeps name and text
}

TEST(XmlTreeNode, LoadingTurnsWhiteSpaceCondensingOffForGood) {
    xml::SetCondenseWhiteSpace(true);
    XmlTreeNode node;
    node.Parse("<r>  a  b  </r>");
    EXPECT_EQ(node.GetText(), "  a  b  ");
    EXPECT_FALSE(xml::IsCondenseWhiteSpace());
    // The load left the switch off for the whole process, so it is turned on again for the tests
    // that follow.
    xml::SetCondenseWhiteSpace(true);
}

}  // namespace
