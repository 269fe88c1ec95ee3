/*
 * Checks the text lookup for a fixed list of keys: English and German must both be there, differ
 * from each other and carry the same numbered placeholders.
 */
#include "update/ui/DesktopTexts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// Both languages have every text, with the same values to fill in.
TEST(DesktopTextsTest, EveryTextIsThereInGermanAndEnglishWithTheSamePlaceholders) {
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    const auto placeholders = [&](const QString& text) {
        QStringList found;
        for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
            found << match.captured();
        }
        // A translation may put %2 before %1, so order is ignored, while a placeholder used twice
        // still counts twice.
        found.sort();
        return found;
    };
    for (const char* key :
         {"RATE", "BATCH_POSITION", "FILE_MISSING", "FILES_MISSING", "CHOOSE_IMAGE", "ALL_FILES"}) {
        const QString en = DesktopText(key, "en");
        const QString de = DesktopText(key, "de");
        // An unknown key comes back as itself, so equality here would mean the text is absent.
        EXPECT_NE(en, key);
        EXPECT_NE(de, en) << key;
        EXPECT_EQ(placeholders(de), placeholders(en)) << key;
    }
    EXPECT_EQ(DesktopText("CHOOSE_IMAGE", "de").arg("ARM"), QString::fromUtf8("ARM-Image auswählen"));
    EXPECT_EQ(DesktopText("NO_SUCH_TEXT", "en"), "NO_SUCH_TEXT");
}

}  // namespace
