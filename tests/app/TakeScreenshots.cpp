// Takes the README's pictures of the main window and of a running progress window against
// a device at 127.0.0.1:PORT (qdm05-sim), under any X server (xvfb-run):
//   zel_screenshots OUT_DIR PORT
#include <QApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/ZelFirmwareUpdate2Dlg.h"
#include "tests/app/TempFolder.h"
#include "tests/update/ui/ModalDriver.h"
#include "tests/update/ui/RecordingDialogServices.h"
#include "update/ui/FwUpdateDlg.h"

namespace {

constexpr int kArmImageBytes = 1024 * 1024;
constexpr int kFpgaImageBytes = 512 * 1024;
constexpr int kShownPercent = 30;
constexpr int kShownLines = 6;

std::string Pattern(int size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
    }
    return bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zel_screenshots OUT_DIR PORT\n");
        return 2;
    }
    QApplication application(argc, argv);
    const QString out_dir = QString::fromLocal8Bit(argv[1]);
    testing_support::TempFolder folder;
    const testing_support::ProgramIn program(folder.Path());
    std::filesystem::create_directories(folder.Path() / "images");
    testing_support::WriteAll(folder.File("images/qdm05_arm_v1.02.bin"), Pattern(kArmImageBytes));
    testing_support::WriteAll(folder.File("images/qdm05_fpga_v1.02.rbf"), Pattern(kFpgaImageBytes));
    testing_support::WriteAll(folder.File("ZelFirmwareUpdate2.ini"),
                              "[settings]\nip=127.0.0.1\nport=" + std::string(argv[2]) +
                                  "\n[files]\nfile2=./images/qdm05_arm_v1.02.bin\nactive2=1\n"
                                  "file4=./images/qdm05_fpga_v1.02.rbf\nactive4=1\n");

    testing_support::RecordingDialogServices services;
    services.answer_ok = false;
    CZelFirmwareUpdate2Dlg dialog(services);
    dialog.show();

    bool progress_taken = false;
    testing_support::ModalDriver driver([&](QWidget* modal) {
        auto* progress = qobject_cast<CFwUpdateDlg*>(modal);
        if (progress == nullptr || progress_taken) {
            return;
        }
        const auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("progress"));
        const auto* list = progress->findChild<QListWidget*>();
        if (bar->value() < kShownPercent || list->count() < kShownLines) {
            return;
        }
        progress_taken = true;
        progress->grab().save(out_dir + QStringLiteral("/progress-window.png"));
        progress->findChild<QPushButton*>(QStringLiteral("id_%1").arg(CFwUpdateDlg::kIdCancel))->click();
        QTimer::singleShot(0, progress, &CFwUpdateDlg::accept);
    });
    QTimer::singleShot(500, &dialog, [&] {
        dialog.grab().save(out_dir + QStringLiteral("/main-window.png"));
        dialog.OnStart();
        dialog.reject();
        QApplication::quit();
    });
    QApplication::exec();
    return progress_taken ? 0 : 1;
}
