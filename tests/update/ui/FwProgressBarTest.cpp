/*
 * Checks that the bar still fills in its percentage format, but shows a line given through SetLine
 * literally, shortened to the current width.
 */
#include "update/ui/FwProgressBar.h"

#include <gtest/gtest.h>

#include "tests/support/QtApplicationEnvironment.h"

namespace {

// A reason's "%" is text: "50%" neither doubles nor turns into the percentage ("%p").
TEST(FwProgressBarTest, TheLineIsPlainTextCutToTheBarWithTheWholeInTheTooltip) {
    FwProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(30);
    bar.setFormat(QStringLiteral("sending data: %p%"));
    EXPECT_EQ(bar.text(), "sending data: 30%");

    const QString reason = QStringLiteral("the device holds 50% of it (%p, %v, %m)");
    // Measured with the bar's own font, so the reason fits whatever font is in use.
    bar.resize(bar.fontMetrics().horizontalAdvance(reason) + 40, 20);
    bar.SetLine(reason);
    EXPECT_EQ(bar.text(), reason);
    EXPECT_EQ(bar.toolTip(), reason);

    bar.resize(bar.fontMetrics().horizontalAdvance(reason) / 2, 20);
    const QString cut = bar.text();
    EXPECT_LT(cut.size(), reason.size());
    // The cut text's last character may be an ellipsis, so only those before it must match.
    EXPECT_TRUE(reason.startsWith(cut.left(cut.size() - 1))) << cut.toStdString();
    EXPECT_EQ(bar.toolTip(), reason);
}

}  // namespace
