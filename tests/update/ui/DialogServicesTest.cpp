/*
 * Opens real message boxes through DesktopDialogServices and checks what the operator would see
 * and what the caller gets back. Each box blocks the test's own flow while it is open, so a driver
 * reads it and clicks a button from inside the box's event loop. The snapshot it leaves is
 * compared only after the box has closed. The trimming of line ends is also checked directly,
 * without a box.
 */
#include "update/ui/DialogServices.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "tests/support/QtApplicationEnvironment.h"
#include "tests/update/ui/ModalDriver.h"
#include "update/FwOperator.h"

namespace {

using testing_support::ModalDriver;

// What a real box showed, read while it was open; then it is closed with the button named.
struct SeenBox {
    // Stays false when no message box came up; the tests assert it first, so the defaults below
    // are not mistaken for what a box showed.
    bool seen = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
};

// Takes the snapshot through a driver that has to exist before open_box runs, because control
// comes back here only once the box is closed. The button passed as press must be one the box has,
// since QMessageBox::button gives null for others.
SeenBox Answer(QMessageBox::StandardButton press, const std::function<void()>& open_box) {
    SeenBox seen;
    const ModalDriver driver([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Other modal widgets are passed over, and once a box was read a further call neither
        // overwrites the snapshot nor clicks again.
        if (box == nullptr || seen.seen) {
            return;
        }
        seen = {true,        box->windowTitle(),     box->text(),
                box->icon(), box->standardButtons(), box->windowModality()};
        // Clicked last: the click closes the box, so its values have to be copied before.
        box->button(press)->click();
    });
    open_box();
    return seen;
}

TEST(DesktopDialogServicesTest, MessageBoxShowsTheTextWithoutTrailingLineEndsUnderTheTitleWithOnlyOk) {
    const struct {
        const char* label;
        QString text;
        DialogServices::MessageKind kind;
        QString shown;
        QMessageBox::Icon icon;
    } cases[] = {
        {"refusal", "file not found: ./arm.bin\r\n", DialogServices::MessageKind::kWarning,
         "file not found: ./arm.bin", QMessageBox::Warning},
        {"summary", "2 firmware update(s) successfull", DialogServices::MessageKind::kInformation,
         "2 firmware update(s) successfull", QMessageBox::Information},
        {"inner lines stay", "ARM - update FAILED\r\n\r\nARM - 127.0.0.1:6666\r\nreason\n\n",
         DialogServices::MessageKind::kWarning, "ARM - update FAILED\r\n\r\nARM - 127.0.0.1:6666\r\nreason",
         QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const SeenBox seen =
            Answer(QMessageBox::Ok, [&] { DesktopDialogServices().ShowMessage(nullptr, c.text, c.kind); });
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.caption, ApplicationTitle());
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST(DesktopDialogServicesTest, QuestionHasOkAndCancelIsApplicationModalAndGivesTheAnswer) {
    const QString question =
        QString::fromUtf8(kRebootQuestion.data(), static_cast<qsizetype>(kRebootQuestion.size()));
    for (const QMessageBox::StandardButton press : {QMessageBox::Ok, QMessageBox::Cancel}) {
        // Starts as the opposite of the expected answer: for Ok it is false and must become true,
        // so a result that never arrives fails the check.
        bool answer = press != QMessageBox::Ok;
        const SeenBox seen =
            Answer(press, [&] { answer = DesktopDialogServices().AskOkCancel(nullptr, question); });
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(answer, press == QMessageBox::Ok);
        EXPECT_EQ(seen.caption, ApplicationTitle());
        // Spelled out instead of compared with question, so a changed constant or wrongly decoded
        // umlauts show up here.
        EXPECT_EQ(seen.text,
                  QString::fromUtf8(
                      "Das Gerät muß neu gestartet werden, soll der Reboot jetzt ausgeführt werden?"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    }
}

TEST(DesktopDialogServicesTest, BoxTextDropsOnlyTheLineEndsAtTheEnd) {
    EXPECT_EQ(BoxText("a\r\n"), "a");
    // Any mix of the two characters goes, not just complete \r\n pairs.
    EXPECT_EQ(BoxText("a\n\r\n\r"), "a");
    EXPECT_EQ(BoxText("\r\na\r\nb"), "\r\na\r\nb");
    EXPECT_EQ(BoxText("a \t"), "a \t");
    EXPECT_EQ(BoxText("\r\n"), "");
}

}  // namespace
