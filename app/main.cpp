/*
 * Answers the information options on the plain terminal, or else sets up Qt, its translations and
 * an optional frame trace and then runs the main window. The translator and the trace are locals
 * of main, so both last until the window has closed. The exit code is 0 whatever became of the
 * updates.
 */
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/ZelFirmwareUpdate2App.h"
#include "frontend/ProcessTrace.h"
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
    "Trace: with ZEL_FWUPDATE_TRACE=FILE in the environment every frame sent to and received\n"
    "from the device is written to FILE as JSON lines (docs/traces.md); ZEL_FWUPDATE_TRACE_MASK=1\n"
    "replaces the device's address and serial number in it.\n"
    "\n"
    "  --help     Show this help.\n"
    "  --version  Show the program's version and build type.\n";

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset, but any other text counts as set:
    // ZEL_FWUPDATE_TRACE_MASK=0 still masks.
    return value != nullptr && *value != '\0';
}

// Answered before the window system starts, so they work on a terminal without a display.
bool AnswerInformationOption(int argc, char* argv[]) {
    // Index 0 is the program name. The first match wins, so with both options given the earlier
    // one is answered; other arguments are passed over and left to Qt.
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
    // Must exist before any widget or QPixmap is made, the window icon included.
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());
    // Qt's own texts (OK, Cancel, the file dialog) in the language of the tool's texts, where
    // Qt's translations are installed (qt6-translations-l10n); English otherwise.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(QString::fromStdString(SystemLanguage())), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }
    // Switched on from the environment, so an operator needs neither a new build nor the settings.
    std::optional<ProcessTrace> trace;
    if (IsSet("ZEL_FWUPDATE_TRACE")) {
        // Built only when asked for; otherwise the optional stays empty.
        trace.emplace(std::getenv("ZEL_FWUPDATE_TRACE"), IsSet("ZEL_FWUPDATE_TRACE_MASK"),
                      [](const std::string& reason) {
                          // Printing data() with %s works because the view covers a whole literal,
                          // which ends in a zero.
                          std::fprintf(stderr, "%s: %s; the update goes on without it\n", kProgramName.data(),
                                       reason.c_str());
                      });
    }
    CZelFirmwareUpdate2App app;
    // Blocks until the main window closes; the result is always false and is not needed.
    app.InitInstance();
    return 0;
}
