/*
 * Carries the dialogs' questions to the operator through Qt's own boxes and file dialog, which
 * hold the caller until answered while their event loop runs. Both boxes take their caption from
 * ApplicationTitle and their text through BoxText. One object without state of its own serves all
 * callers.
 */
#include "update/ui/DialogServices.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "platform/ProgramPath.h"

namespace {

class DesktopServices : public DialogServices {
public:
    void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) override {
        QMessageBox box(kind == MessageKind::kWarning ? QMessageBox::Warning : QMessageBox::Information,
                        ApplicationTitle(), BoxText(text), QMessageBox::Ok, parent);
        box.exec();
    }

    bool AskOkCancel(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, ApplicationTitle(), BoxText(text),
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        // Blocks input to the program's other windows even when parent is null.
        box.setWindowModality(Qt::ApplicationModal);
        return box.exec() == QMessageBox::Ok;
    }

    std::optional<QString> ChooseFile(QWidget* parent, const QString& title, const QString& initial_path,
                                      const QString& name_filters) override {
        const QString chosen = QFileDialog::getOpenFileName(parent, title, initial_path, name_filters,
                                                            nullptr, QFileDialog::HideNameFilterDetails);
        // Cancelling yields an empty string; callers get nullopt instead and never see an empty
        // path.
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return chosen;
    }

    bool OpenDocument(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

}  // namespace

QString BoxText(const QString& text) {
    qsizetype end = text.size();
    // "ab\r\n" shrinks from 4 characters to 2; line ends inside the text stay, and a text of line
    // ends alone becomes empty.
    while (end > 0 && (text[end - 1] == QLatin1Char('\r') || text[end - 1] == QLatin1Char('\n'))) {
        --end;
    }
    return text.left(end);
}

QString ApplicationTitle() {
    // Only the last suffix goes: "tool.v2.exe" gives "tool.v2".
    return QFileInfo(QFile::decodeName(platform::ProgramPath().c_str())).completeBaseName();
}

DialogServices& DesktopDialogServices() {
    static DesktopServices services;
    return services;
}
