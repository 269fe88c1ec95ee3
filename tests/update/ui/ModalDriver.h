#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testing_support {

// Calls step with the active modal window every few milliseconds while nested event loops
// (modal dialogs) run, so a test can act inside a batch it started.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step_(QApplication::activeModalWidget()); });
        timer_.start(kPeriodMs);
    }

private:
    static constexpr int kPeriodMs = 5;
    std::function<void(QWidget*)> step_;
    QTimer timer_;
};

}  // namespace testing_support
