#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <string_view>

#include "app/ZelFirmwareUpdate2App.h"
#include "platform/ProgramVersion.h"
#include "tools/strings/SystemLanguage.h"
#include "update/ui/DialogServices.h"

namespace {

constexpr std::string_view kProgramName = "ZelFirmwareUpdate2";

const char* const kHelp =
    "Usage: ZelFirmwareUpdate2 [--help] [--version] [Qt options, e.g. -platform offscreen]\n"
    "\n"
    "Loads firmware images into a QDM05 device over UECP: one window with the device's\n"
    "Host/IP and Port and the four image slots BIOS, ARM, DSP and FPGA.\n"
    "\n"
    "Settings: ZelFirmwareUpdate2.ini beside the program, or in ~/.config/ZelFirmwareUpdate2/\n"
    "($XDG_CONFIG_HOME) when the program's folder is read-only or the one it is installed to.\n"
    "Log: ZelFirmwareUpdate2.log beside the program, or likewise in\n"
    "~/.local/state/ZelFirmwareUpdate2/ ($XDG_STATE_HOME).\n"
    "\n"
    "  --help     Show this help.\n"
    "  --version  Show the program's version and build type.\n";

// Answered before the window system starts, so they work on a terminal without a display.
bool AnswerInformationOption(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--version") {
            std::puts(platform::VersionText(kProgramName).c_str());
            return true;
        }
        if (argument == "--help") {
            std::fputs(kHelp, stdout);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AnswerInformationOption(argc, argv)) {
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());
    // Qt's own texts (OK, Cancel, the file dialog) in the language of the tool's texts, where
    // Qt's translations are installed (qt6-translations-l10n); English otherwise.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(QString::fromStdString(SystemLanguage())), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }
    CZelFirmwareUpdate2App app;
    app.InitInstance();
    return 0;
}
