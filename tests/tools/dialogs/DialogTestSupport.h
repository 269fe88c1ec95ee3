#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

#include "io/SerialDevicePath.h"
#include "tools/dialogs/SerialPortSettingsDialog.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// One QApplication for the whole test program.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "dialogs_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// A pseudo-terminal pair whose slave is the device of kPtyCom while the object lives; every
// other COM number has no device.
class PseudoTerminal {
public:
    static constexpr int kPtyCom = 1;

    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        EXPECT_GE(master_, 0);
        EXPECT_EQ(grantpt(master_), 0);
        EXPECT_EQ(unlockpt(master_), 0);
        path_ = ptsname(master_);
        previous_ = SetSerialPathSource(&Path);
    }
    ~PseudoTerminal() {
        SetSerialPathSource(previous_);
        path_.clear();
        close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return master_; }

private:
    static std::string Path(int port) {
        return port == kPtyCom ? path_ : "/nonexistent/ttyQDM" + std::to_string(port);
    }

    static inline std::string path_;
    int master_;
    SerialPathSource previous_ = nullptr;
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
