#pragma once

#include <QString>

#include <optional>

class QWidget;

// How the dialogs reach the operator and the desktop. The dialogs ask only through this
// seam, so tests answer for the operator without a box ever blocking them.
class DialogServices {
public:
    enum class MessageKind { kInformation, kWarning };

    virtual ~DialogServices() = default;

    // A box with only an OK button, captioned with the application's title.
    virtual void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) = 0;
    // An application-modal box with OK and Cancel; true for OK.
    virtual bool AskOkCancel(QWidget* parent, const QString& text) = 0;
    // The open-file dialog captioned title; name_filters are QFileDialog filters ("label
    // (patterns)") separated by ";;", the first one selected. Nothing when the operator
    // cancels.
    virtual std::optional<QString> ChooseFile(QWidget* parent, const QString& title,
                                              const QString& initial_path, const QString& name_filters) = 0;
    // Opens the file with the desktop's handler for it; nobody waits for the handler. False
    // when no handler took it.
    virtual bool OpenDocument(const QString& path) = 0;
};

// What a box shows of a message: the text without the line ends at its end, which the
// stored texts carry ("file not found: %s\r\n") and which would show as a blank line.
QString BoxText(const QString& text);

// The application's title and the caption of every message box: the program's base name.
QString ApplicationTitle();

// The real boxes and dialogs (QMessageBox, QFileDialog, QDesktopServices).
DialogServices& DesktopDialogServices();
