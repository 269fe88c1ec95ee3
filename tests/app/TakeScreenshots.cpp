// Takes the README's pictures with the real dialogs and boxes, against two devices on
// 127.0.0.1 (qdm05-sim), under any X server (xvfb-run -s "-screen 0 1280x800x24"):
//   zel_screenshots OUT_DIR PORT FAILING_PORT
// PORT serves a slow upload (--ack-delay-ms 1), FAILING_PORT one that fails half way
// (--device-error -11@50). Pictures: main-window.png, progress-window.png (sending),
// reboot-question.png and failure.png.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/ZelFirmwareUpdate2Dlg.h"
#include "tests/app/TempFolder.h"
#include "tests/update/ui/ModalDriver.h"
#include "update/ui/DialogServices.h"
#include "update/ui/FwUpdateDlg.h"

namespace {

constexpr int kArmImageBytes = 1024 * 1024;
constexpr int kFpgaImageBytes = 512 * 1024;
constexpr int kShownPercent = 30;
constexpr int kShownLines = 4;
constexpr int kMargin = 12;
// Ticks of the driver a new box is given to be drawn before it is taken.
constexpr int kTicksToDraw = 20;

// Byte i is the low eight bits of i * 131 XOR i / 256, so a given size always yields the same
// bytes while neighbouring blocks of 256 differ. Bytes 0, 1 and 2 are 0, 131 and 6 (262 - 256);
// byte 256 is 1 where byte 0 was 0.
std::string Pattern(int size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
    }
    return bytes;
}

// The screen around every visible window, as a person sees it.
void SaveScreen(const QString& path) {
    QRect area;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            area |= widget->frameGeometry();
        }
    }
    area.adjust(-kMargin, -kMargin, kMargin, kMargin);
    // Window id 0 grabs the screen's own pixels instead of one widget, so a box lying over the
    // main window is pictured together with it.
    QApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zel_screenshots OUT_DIR PORT FAILING_PORT\n");
        return 2;
    }
    QApplication application(argc, argv);
    const QString out_dir = QFile::decodeName(argv[1]);
    const QString failing_port = QString::fromLatin1(argv[3]);
    testing_support::TempFolder folder;
    const testing_support::ProgramIn program(folder.Path());
    std::filesystem::create_directories(folder.Path() / "images");
    testing_support::WriteAll(folder.File("images/qdm05_arm_v1.02.bin"), Pattern(kArmImageBytes));
    testing_support::WriteAll(folder.File("images/qdm05_fpga_v1.02.rbf"), Pattern(kFpgaImageBytes));
    // Has to exist before the dialog is constructed, because the constructor fills the fields from
    // it. Only the ARM slot is ticked, so each Start runs a single job; the FPGA path merely fills
    // its row in the picture.
    testing_support::WriteAll(folder.File("ZelFirmwareUpdate2.ini"),
                              "[settings]\nip=127.0.0.1\nport=" + std::string(argv[2]) +
                                  "\n[files]\nfile2=./images/qdm05_arm_v1.02.bin\nactive2=1\n"
                                  "file4=./images/qdm05_fpga_v1.02.rbf\nactive4=0\n");

    CZelFirmwareUpdate2Dlg dialog(DesktopDialogServices());
    dialog.show();

    int taken = 0;
    bool sending_taken = false;
    bool question_taken = false;
    bool failure_taken = false;
    int question_ticks = 0;
    // Called again and again while a modal window is open, hence the flags: each picture is taken
    // once, however many ticks its window lasts.
    testing_support::ModalDriver driver([&](QWidget* modal) {
        if (auto* progress = qobject_cast<CFwUpdateDlg*>(modal)) {
            const auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("progress"));
            const auto* list = progress->findChild<QListWidget*>();
            auto* ok = progress->findChild<QPushButton*>(QStringLiteral("id_%1").arg(CFwUpdateDlg::kIdOk));
            // The bar, the list and the rate in the bar's text must all have something to show in
            // the same tick; until then the window is left alone and looked at again.
            if (!sending_taken && bar->value() >= kShownPercent && list->count() >= kShownLines &&
                bar->format().contains(QStringLiteral("kB/s"))) {
                sending_taken = true;
                ++taken;
                SaveScreen(out_dir + QStringLiteral("/progress-window.png"));
            } else if (!failure_taken && ok->isEnabled()) {
                // An enabled OK is the sign that the job has ended. The click comes after the
                // picture, since it dismisses the window.
                failure_taken = true;
                ++taken;
                SaveScreen(out_dir + QStringLiteral("/failure.png"));
                ok->click();
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A Cancel button tells the reboot question from the plain message boxes, which are
            // just acknowledged with OK.
            if (box->standardButtons().testFlag(QMessageBox::Cancel)) {
                if (!question_taken) {
                    // Ticks 1 to 19 leave the question open and the 20th takes the picture.
                    if (++question_ticks < kTicksToDraw) {
                        return;
                    }
                    question_taken = true;
                    ++taken;
                    SaveScreen(out_dir + QStringLiteral("/reboot-question.png"));
                }
                box->button(QMessageBox::Cancel)->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    // Runs inside the event loop, once the main window has had half a second to be drawn. Each
    // OnStart comes back only when its modal windows are gone, so the port can be switched to the
    // failing device between the two calls.
    QTimer::singleShot(500, &dialog, [&] {
        SaveScreen(out_dir + QStringLiteral("/main-window.png"));
        ++taken;
        dialog.OnStart();
        dialog.findChild<QLineEdit*>(QStringLiteral("id_%1").arg(CZelFirmwareUpdate2Dlg::kIdPort))
            ->setText(failing_port);
        dialog.OnStart();
        dialog.reject();
        QApplication::quit();
    });
    QApplication::exec();
    // One count each for the main window, sending, question and failure; a picture whose moment
    // never came makes the exit code 1.
    return taken == 4 ? 0 : 1;
}
