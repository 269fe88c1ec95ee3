// Input that an attacker or a broken file could hand the XML trees: refused or loaded within
// bounds, never read out of bounds (run under the sanitizers).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "catalog/xml/XmlNode.h"
#include "catalog/xml/XmlTreeNode.h"

namespace {

// Builds depth elements, each inside the one before: Nested(2) is <a><a></a></a>.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

// Counts levels including the node itself, so a leaf gives 1 and the tree parsed from Nested(2)
// gives 2.
int32_t Depth(const XmlNode& node) {
    int32_t deepest = 0;
    for (int32_t i = 0; i < node.GetChildCount(); ++i) {
        deepest = std::max(deepest, Depth(*node.GetChild(i)));
    }
    return deepest + 1;
}

TEST(XmlHostileInput, MalformedDocumentsAreRefused) {
    const std::string cases[] = {
        "",
        " \n\t",
        "<",
        "<a",
        "<a>",
        "<a></b>",
        "</a>",
        "<a b='1' b='2'/>",
        "<a b=1/>",
        "<a b='1/>",
        "<a><!-- unterminated </a>",
        "<a><![CDATA[ unterminated </a>",
        std::string("<a>\0</a>", 8),
        std::string("\0<a/>", 5),
        "\xEF\xBB\xBF",
        "<?xml version='1.0'?>",
        "<1a/>",
        "text only",
    };
    for (const std::string& text : cases) {
        // The node starts with another name, so finding "root" afterwards shows that a refused
        // text still resets the node.
        XmlNode node("before", "");
        EXPECT_FALSE(node.Parse(text)) << text;
        EXPECT_EQ(node.GetName(), "root") << text;
        XmlTreeNode tree;
        // The tree's Parse is judged by its effect here: a refused text must leave it without
        // children.
        tree.Parse(text);
        EXPECT_TRUE(tree.GetChildren().empty()) << text;
    }
}

TEST(XmlHostileInput, DeepNestingIsBoundedByTheParser) {
    XmlNode node;
    EXPECT_FALSE(node.Parse(Nested(100000)));
    XmlTreeNode tree;
    tree.Parse(Nested(100000));
    EXPECT_TRUE(tree.GetChildren().empty());

    // The outermost element becomes the node itself, so 90 nested elements give a depth of exactly
    // 90. The parser's limit must therefore lie at 90 or above, but below 100000.
    ASSERT_TRUE(node.Parse(Nested(90)));
    EXPECT_EQ(Depth(node), 90);
    XmlNode copy;
    copy.CopyTreeFrom(&node);
    XmlNode reparsed;
    // Parsing the printed copy again shows that neither copying nor printing loses or adds a
    // level.
    ASSERT_TRUE(reparsed.Parse(copy.ToText()));
    EXPECT_EQ(Depth(reparsed), 90);
}

TEST(XmlHostileInput, HugeAttributeValuesAndTextsLoadWhole) {
    const std::string big(4 * 1024 * 1024, 'x');
    XmlNode node;
    ASSERT_TRUE(node.Parse("<a v='" + big + "'>" + big + "</a>"));
    EXPECT_EQ(node.GetAttribute("v", "").size(), big.size());
    EXPECT_EQ(node.GetText().size(), big.size());
    // Four million letters are no number, so the default 3 comes back.
    EXPECT_EQ(node.GetAttributeInt("v", 3), 3);
}

TEST(XmlHostileInput, ManyAttributesAndChildren) {
    std::string text = "<a";
    for (int i = 0; i < 2000; ++i) {
        text += " k" + std::to_string(i) + "='" + std::to_string(i) + "'";
    }
    text += ">";
    for (int i = 0; i < 2000; ++i) {
        text += "<c/>";
    }
    text += "</a>";
    XmlNode node;
    ASSERT_TRUE(node.Parse(text));
    EXPECT_EQ(node.GetAttributeCount(), 2000);
    EXPECT_EQ(node.GetChildCount(), 2000);
    // Looks up the last attribute written, k1999, with a capital K: all 2000 must be present and
    // the name must match without regard to case.
    EXPECT_EQ(node.GetAttributeInt("K1999", 0), 1999);
}

// Applies one to six random edits to a valid document in each round. Many results no longer parse,
// so the test expects no particular outcome from Parse; it requires that accepted trees copy and
// print alike, and that both tree types get through all the texts.
TEST(XmlHostileInput, RandomlyDamagedDocumentsNeverBreakTheTrees) {
    const std::string valid =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><CUECP_Function name=\"set_ZEL_DATA\" mec=\"0x64\">"
        "<out_params><CUECP_Param name=\"a\" type=\"long\" data=\"5\"><CUECP_Option name=\"x\" value=\"1\"/>"
        "</CUECP_Param></out_params><ret_params>&amp;&lt;&#x41;<![CDATA[c]]></ret_params></CUECP_Function>";
    std::mt19937 random(12345);  // fixed seed: the same damage on every run
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        const int edits = 1 + static_cast<int>(random() % 6);
        // An erase can empty the text, and the modulo by its size below would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    // Erases one to eight bytes; erase stops at the end of the string when fewer
                    // remain.
                    text.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Repeats up to eleven bytes of the text at another place, which can duplicate
                    // tags, quotes or parts of entities. substr makes a copy first, so the
                    // insertion does not read from the string it is changing.
                    text.insert(at, text.substr(random() % text.size(), random() % 12));
                    break;
            }
        }
        XmlNode node;
        if (node.Parse(text)) {
            // Damaged names need not print as valid XML again (a byte the code page lacks
            // becomes '?'); printing and copying must still work.
            XmlNode copy;
            copy.CopyTreeFrom(&node);
            EXPECT_EQ(copy.ToText(), node.ToText());
            XmlNode reparsed;
            reparsed.Parse(node.ToText());
        }
        XmlTreeNode tree;
        tree.Parse(text);
    }
}

}  // namespace
