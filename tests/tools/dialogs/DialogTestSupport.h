#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "tests/support/PseudoTerminal.h"
#include "tests/support/QtApplicationEnvironment.h"
#include "tools/dialogs/SerialPortSettingsDialog.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The pseudo-terminal pair as the device of kPtyCom.
class PseudoTerminal : public testsupport::PseudoTerminal {
public:
    static constexpr int kPtyCom = 1;

    PseudoTerminal() : testsupport::PseudoTerminal(kPtyCom) {}
};

template <typename T>
T* Control(QDialog& dialog, int id) {
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

inline QStringList Entries(const QComboBox& box) {
    QStringList entries;
    for (int i = 0; i < box.count(); ++i) {
        entries << box.itemText(i);
    }
    return entries;
}

struct DialogRun {
    bool result = false;
    bool shown = false;
};

// Runs ShowDialog; operate acts on the open dialog from inside its modal loop and must close
// it. A dialog operate leaves open is cancelled and counts as a failure.
inline DialogRun RunDialog(SerialPortSettings& settings, int port,
                           const std::function<void(QDialog&)>& operate) {
    DialogRun run;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        run.shown = true;
        operate(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "dialog left open";
            dialog->reject();
        }
    });
    timer.start(0);
    run.result = ShowDialog(settings, nullptr, port);
    return run;
}
