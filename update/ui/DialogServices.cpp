#include "update/ui/DialogServices.h"

#include <QDesktopServices>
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
                        ApplicationTitle(), text, QMessageBox::Ok, parent);
        box.exec();
    }

    bool AskOkCancel(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, ApplicationTitle(), text,
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setWindowModality(Qt::ApplicationModal);
        return box.exec() == QMessageBox::Ok;
    }

    std::optional<QString> ChooseFile(QWidget* parent, const QString& initial_path,
                                      const QString& name_filter) override {
        const QString chosen = QFileDialog::getOpenFileName(parent, QString(), initial_path, name_filter,
                                                            nullptr, QFileDialog::HideNameFilterDetails);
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

QString ApplicationTitle() {
    return QFileInfo(QString::fromLocal8Bit(platform::ProgramPath())).completeBaseName();
}

DialogServices& DesktopDialogServices() {
    static DesktopServices services;
    return services;
}
