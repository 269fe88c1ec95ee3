#include "update/ui/FwUpdateDlg.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ProgramPath.h"
#include "tests/support/QtApplicationEnvironment.h"
#include "tests/support/SimRig.h"
#include "tests/support/TempFolder.h"
#include "tests/update/ui/ModalDriver.h"
#include "tests/update/ui/RecordingDialogServices.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/StringManager.h"
#include "update/FwDeviceItems.h"
#include "update/FwOperator.h"

namespace {

using testing_support::ModalDriver;
using testing_support::RecordingDialogServices;
using testsupport::FastDevice;
using testsupport::FastJobSettings;
using testsupport::SimRig;

constexpr int kJobWaitMs = 20000;
// Far longer than any test may take.
constexpr int32_t kConnectNeverEndsMs = 600000;

template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
    return dialog.findChild<Widget*>(QStringLiteral("id_%1").arg(id));
}

// The device saw the job's connection close: whatever the job sent has been handled.
bool WaitForDisconnect(SimRig& rig) {
    return rig.Journal().WaitFor([](const sim::JournalEntry& entry) { return entry.event == "disconnect"; },
                                 std::chrono::milliseconds(kJobWaitMs));
}

QStringList Lines(QWidget& dialog) {
    QStringList lines;
    const QListWidget* list = Control<QListWidget>(dialog, CFwUpdateDlg::kIdList);
    for (int row = 0; row < list->count(); ++row) {
        lines << list->item(row)->text();
    }
    return lines;
}

class FwUpdateDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reasons follow the texts' language; English unless a test says otherwise.
        COrvikTools::Initialize(0);
        ASSERT_TRUE(SetLanguage("en"));
    }

    // An image of size bytes for slot, ready to run against port.
    FwJob Job(int32_t slot, size_t size, uint16_t port, bool last_slot) {
        const std::string path = folder_.File("image" + std::to_string(slot) + ".bin");
        std::ofstream file(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i) {
            file.put(static_cast<char>(i * 7));
        }
        FwJob job{};
        job.slot = slot;
        job.port = port;
        job.isLastSlot = last_slot ? 1 : 0;
        EXPECT_TRUE(job.SetHost("127.0.0.1"));
        EXPECT_TRUE(job.SetImagePath(path));
        return job;
    }

    // An FPGA job whose image file does not exist: it fails before it connects.
    FwJob JobWithoutImage(const std::string& file_name) const {
        FwJob job{};
        job.slot = 3;
        EXPECT_TRUE(job.SetHost("192.168.1.20"));
        EXPECT_TRUE(job.SetImagePath(folder_.File(file_name)));
        return job;
    }

    // Runs the window modally; a guard ends a window that hangs so the test fails instead.
    static int Exec(CFwUpdateDlg& dialog) {
        QTimer::singleShot(kJobWaitMs, &dialog, [&dialog] { dialog.done(-1); });
        return dialog.exec();
    }

    testsupport::TempFolder folder_{"zel_progress"};
    RecordingDialogServices services_;
};

TEST_F(FwUpdateDlgTest, FailedJobLeavesTheWindowOpenWithOkEnabledAndItsTextsInTheList) {
    FwJob job = JobWithoutImage("missing.rbf");
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    int ended = 0;
    bool ok_enabled_when_ended = true;
    QObject::connect(&dialog, &CFwUpdateDlg::JobEnded, [&] {
        ++ended;
        ok_enabled_when_ended = Control<QPushButton>(dialog, CFwUpdateDlg::kIdOk)->isEnabled();
    });
    EXPECT_EQ(dialog.windowTitle(), "...flashing [192.168.1.20] FPGA");
    QPushButton* ok = Control<QPushButton>(dialog, CFwUpdateDlg::kIdOk);
    QPushButton* cancel = Control<QPushButton>(dialog, CFwUpdateDlg::kIdCancel);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());

    dialog.show();
    // Texts come with the one-second timer, after the job has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, kJobWaitMs));
    EXPECT_FALSE(cancel->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Lines(dialog).isEmpty(); }, kJobWaitMs));
    EXPECT_EQ(Lines(dialog),
              QStringList({QString::fromStdString("loading file:\"" + folder_.File("missing.rbf") + "\"")}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(job.succeeded, 0);
    // The batch logs the job at its end, before the operator can close the window.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(ok_enabled_when_ended);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ended, 1);
}

TEST_F(FwUpdateDlgTest, TextWithALineBreakStaysOneLineInTheList) {
    FwJob job = JobWithoutImage("fpga\r\nZEL-Error : 0.rbf");
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    QPushButton* ok = Control<QPushButton>(dialog, CFwUpdateDlg::kIdOk);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, kJobWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Lines(dialog).isEmpty(); }, kJobWaitMs));
    EXPECT_EQ(Lines(dialog), QStringList({QString::fromStdString("loading file:\"" + folder_.Path().string() +
                                                                 "/fpga\\x0D\\x0AZEL-Error : 0.rbf\"")}));
}

TEST_F(FwUpdateDlgTest, ListKeepsTheNewest1025LinesWithTheNewestSelected) {
    FwJob job{};
    job.slot = 0;
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    for (int i = 0; i < 2000; ++i) {
        dialog.AddLine(QStringLiteral("text %1").arg(i));
    }
    const QListWidget* list = Control<QListWidget>(dialog, CFwUpdateDlg::kIdList);
    ASSERT_EQ(list->count(), 1025);
    EXPECT_EQ(list->item(0)->text(), "text 975");
    EXPECT_EQ(list->currentRow(), 1024);
    EXPECT_EQ(list->currentItem()->text(), "text 1999");
    EXPECT_TRUE(list->currentItem()->isSelected());
}

TEST_F(FwUpdateDlgTest, SuccessfulLastJobAsksTheRebootQuestionThenClosesByItself) {
    SimRig rig;
    ASSERT_TRUE(rig.Started());
    FwJob job = Job(1, 1000, rig.Port(), true);
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    // While the question is open the window's own loop goes on: the timer still moves texts.
    bool listed_while_asked = false;
    int bar_while_asked = -1;
    services_.on_question = [&] {
        listed_while_asked =
            QTest::qWaitFor([&] { return Lines(dialog).contains("flashing completed."); }, kJobWaitMs);
        bar_while_asked = dialog.findChild<QProgressBar*>("progress")->value();
    };
    EXPECT_EQ(Exec(dialog), QDialog::Accepted);
    EXPECT_EQ(job.succeeded, 1);
    EXPECT_EQ(job.SerialNo(), "005.000001");
    ASSERT_EQ(services_.questions.size(), 1U);
    EXPECT_EQ(services_.questions[0], QString::fromUtf8(kRebootQuestion.data(), kRebootQuestion.size()));
    EXPECT_TRUE(listed_while_asked);
    EXPECT_EQ(bar_while_asked, 100);  // the device has completed: the bar is full
    ASSERT_TRUE(rig.Device().FlashedImage(1).has_value());
    EXPECT_EQ(rig.Device().FlashedImage(1)->size(), 1000U);
    ASSERT_TRUE(rig.Journal().WaitFor([](const sim::JournalEntry& entry) { return entry.event == "reboot"; },
                                      std::chrono::milliseconds(kJobWaitMs)));
    const QProgressBar* bar = dialog.findChild<QProgressBar*>("progress");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(FwUpdateDlgTest, JobThatIsNotTheLastAsksNothing) {
    SimRig rig;
    ASSERT_TRUE(rig.Started());
    FwJob job = Job(0, 300, rig.Port(), false);
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    EXPECT_EQ(Exec(dialog), QDialog::Accepted);
    EXPECT_EQ(job.succeeded, 1);
    EXPECT_TRUE(services_.questions.empty());
    EXPECT_EQ(rig.Device().RebootCount(), 0);
}

TEST_F(FwUpdateDlgTest, ListNamesTheImageAsItsFieldShowsItAndReadsItFromTheProgramsFolder) {
    SimRig rig;
    ASSERT_TRUE(rig.Started());
    FwJob job = Job(0, 300, rig.Port(), false);
    ASSERT_TRUE(job.SetImagePath("./image0.bin"));
    platform::SetProgramPath(folder_.File("ZelFirmwareUpdate2"));
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    EXPECT_EQ(Exec(dialog), QDialog::Accepted);
    platform::SetProgramPath("");
    EXPECT_EQ(job.succeeded, 1);
    ASSERT_FALSE(Lines(dialog).isEmpty());
    EXPECT_EQ(Lines(dialog)[0], "loading file:\"./image0.bin\"");
}

TEST_F(FwUpdateDlgTest, CancelDuringTheUploadStopsTheJobAndSaysSo) {
    sim::DeviceOptions device = FastDevice();
    device.faults.ack_delay_ms = 2;  // about ten seconds for the whole image
    SimRig rig(device);
    ASSERT_TRUE(rig.Started());
    FwJob job = Job(2, 1024 * 1024, rig.Port(), true);
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    QPushButton* ok = Control<QPushButton>(dialog, CFwUpdateDlg::kIdOk);
    QPushButton* cancel = Control<QPushButton>(dialog, CFwUpdateDlg::kIdCancel);
    const QProgressBar* bar = dialog.findChild<QProgressBar*>("progress");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->format().startsWith("sending data"); }, kJobWaitMs));
    // Once bytes went out, the line tells the rate and the time left.
    const QRegularExpression sending(
        QStringLiteral("^sending data: %p%, \\d+\\.\\d kB/s, \\d+:\\d\\d left$"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sending.match(bar->format()).hasMatch(); }, kJobWaitMs))
        << bar->format().toStdString();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(Lines(dialog).last(), "cancelled by user");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, kJobWaitMs));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(job.succeeded, 0);
    EXPECT_EQ(Lines(dialog).last(), "cancelled by user");
    EXPECT_EQ(rig.RequestsFor(DATA_ID_FW_FINISH), 0U);
    EXPECT_TRUE(services_.questions.empty());
    // The line under the list says what happened: a cancel, not a failure.
    EXPECT_EQ(bar->toolTip().toStdString().rfind("cancelled by the operator (while sending the image", 0), 0U)
        << bar->toolTip().toStdString();
    EXPECT_NE(bar->palette().color(QPalette::Highlight), QColor(CFwUpdateDlg::kErrorColour));
}

TEST_F(FwUpdateDlgTest, EscapeWhileTheJobRunsCancelsItAndWaitsForItsEnd) {
    sim::DeviceOptions device = FastDevice();
    device.faults.ack_delay_ms = 2;
    SimRig rig(device);
    ASSERT_TRUE(rig.Started());
    FwJob job = Job(2, 1024 * 1024, rig.Port(), true);
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    const QProgressBar* bar = dialog.findChild<QProgressBar*>("progress");
    // Pressed once the bar shows image bytes the device took (1% is some fifty chunks): the
    // upload's phase alone may show before the first chunk went out.
    ModalDriver driver([&](QWidget* modal) {
        if (modal == &dialog && bar->format().startsWith("sending data") && bar->value() > 0) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    });
    EXPECT_EQ(Exec(dialog), QDialog::Rejected);
    // The worker has ended: its connection closes. A chunk it sent just before may still be in
    // the socket then, so the device's count is final only once it has seen the close.
    ASSERT_TRUE(WaitForDisconnect(rig));
    const size_t chunks = rig.RequestsFor(DATA_ID_FW_IMAGE);
    EXPECT_GT(chunks, 0U);
    EXPECT_EQ(rig.RequestsFor(DATA_ID_FW_FINISH), 0U);
    EXPECT_EQ(rig.RequestsFor(DATA_ID_FW_IMAGE), chunks);
    EXPECT_EQ(job.succeeded, 0);
}

TEST_F(FwUpdateDlgTest, ClosingWhileTheRebootQuestionIsOpenEndsWithoutADeadlock) {
    SimRig rig;
    ASSERT_TRUE(rig.Started());
    FwJob job = Job(0, 500, rig.Port(), true);
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    services_.answer_ok = true;
    // The window is closed before the operator's answer comes back.
    services_.on_question = [&dialog] { dialog.reject(); };
    Exec(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(job.succeeded, 1);
    EXPECT_EQ(services_.questions.size(), 1U);
    // The late OK is not taken: the worker had its answer (Cancel) when the window closed,
    // and a reboot would have been posted before its connection closed.
    ASSERT_TRUE(WaitForDisconnect(rig));
    EXPECT_EQ(rig.Device().RebootCount(), 0);
}

TEST_F(FwUpdateDlgTest, DeviceErrorFailsTheJobAndNamesTheErrorInTheTextsLanguage) {
    struct Case {
        const char* language;
        const char* reason;  // how the line under the list begins
    };
    for (const Case& c : {Case{"en",
                               "the device reported error -11 (no description known) (while sending the "
                               "image; last device state: "},
                          Case{"de",
                               "das Gerät meldet Fehler -11 (keine Beschreibung bekannt) (beim Senden des "
                               "Images; letzter Gerätezustand: "}}) {
        ASSERT_TRUE(SetLanguage(c.language));
        sim::DeviceOptions device = FastDevice();
        device.faults.device_error = sim::DeviceErrorFault{-11, 50};
        SimRig rig(device);
        ASSERT_TRUE(rig.Started());
        FwJob job = Job(1, 20000, rig.Port(), true);
        CFwUpdateDlg dialog(job, services_, FastJobSettings());
        QPushButton* ok = Control<QPushButton>(dialog, CFwUpdateDlg::kIdOk);
        const QProgressBar* bar = dialog.findChild<QProgressBar*>("progress");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, kJobWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Lines(dialog).contains("ZEL-Error : -11"); }, kJobWaitMs));
        EXPECT_EQ(job.succeeded, 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(rig.RequestsFor(DATA_ID_FW_FINISH), 0U);
        EXPECT_TRUE(services_.questions.empty());
        EXPECT_TRUE(bar->toolTip().startsWith(QString::fromUtf8(c.reason))) << bar->toolTip().toStdString();
        // The line shows the reason, cut to the bar.
        const QString shown = bar->text();
        EXPECT_TRUE(shown == bar->toolTip() || bar->toolTip().startsWith(shown.left(shown.size() - 1)))
            << shown.toStdString();
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown), bar->width());
        EXPECT_EQ(bar->palette().color(QPalette::Highlight), QColor(CFwUpdateDlg::kErrorColour));
    }
    SetLanguage("en");
}

// A peer that never accepts: a listening socket on 127.0.0.1 whose backlog one waiting
// connection fills, so every further connect waits for its time-out.
class PeerThatNeverAccepts {
public:
    PeerThatNeverAccepts() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filled_ = filler_ >= 0 && ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~PeerThatNeverAccepts() { Close(); }
    PeerThatNeverAccepts(const PeerThatNeverAccepts&) = delete;
    PeerThatNeverAccepts& operator=(const PeerThatNeverAccepts&) = delete;

    bool Ready() const { return filled_; }
    uint16_t Port() const { return port_; }
    // Connects still waiting are refused at their next attempt.
    void Close() {
        for (int* fd : {&filler_, &listener_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    int listener_ = -1;
    int filler_ = -1;
    uint16_t port_ = 0;
    bool filled_ = false;
};

// Runs rescue on its own thread unless Disarm comes within timeout_ms, so a GUI thread that
// waits for something that never happens fails the test instead of hanging it.
class Watchdog {
public:
    Watchdog(int timeout_ms, std::function<void()> rescue)
        : thread_([this, timeout_ms, rescue = std::move(rescue)] {
              std::unique_lock<std::mutex> guard(lock_);
              if (!disarmed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                      [this] { return disarm_; })) {
                  fired_ = true;
                  rescue();
              }
          }) {}
    ~Watchdog() { Disarm(); }

    // True when the rescue had to run.
    bool Disarm() {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            disarm_ = true;
        }
        disarmed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return fired_;
    }

private:
    std::mutex lock_;
    std::condition_variable disarmed_;
    bool disarm_ = false;
    bool fired_ = false;
    std::thread thread_;
};

TEST_F(FwUpdateDlgTest, ThePositionInTheBatchStandsUnderTheList) {
    FwJob job = JobWithoutImage("missing.rbf");
    CFwUpdateDlg dialog(job, services_, FastJobSettings());
    const QLabel* position = dialog.findChild<QLabel*>("batch_position");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->text(), "");
    dialog.SetBatchPosition(2, 3);
    EXPECT_EQ(position->text(), "image 2 of 3");
    EXPECT_GT(position->y(), Control<QListWidget>(dialog, CFwUpdateDlg::kIdList)->geometry().bottom());
    ASSERT_TRUE(SetLanguage("de"));
    dialog.SetBatchPosition(1, 1);
    EXPECT_EQ(position->text(), "Image 1 von 1");
    SetLanguage("en");
}

TEST_F(FwUpdateDlgTest, CancelOrCloseWhileConnectingDoesNotWaitForTheConnectTimeOut) {
    const struct {
        const char* how;
        std::function<void(CFwUpdateDlg&)> stop;
        bool stays_open;
    } stops[] = {
        {"Cancel",
         [](CFwUpdateDlg& dialog) {
             QTest::mouseClick(Control<QPushButton>(dialog, CFwUpdateDlg::kIdCancel), Qt::LeftButton);
         },
         true},
        {"Escape", [](CFwUpdateDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }, false},
    };
    for (const auto& entry : stops) {
        PeerThatNeverAccepts peer;
        ASSERT_TRUE(peer.Ready());
        FwSettings settings = FastJobSettings();
        settings.connect_timeout_ms = kConnectNeverEndsMs;
        FwJob job = Job(1, 1000, peer.Port(), true);
        CFwUpdateDlg dialog(job, services_, settings);
        const QProgressBar* bar = dialog.findChild<QProgressBar*>("progress");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->format() == "connecting"; }, kJobWaitMs)) << entry.how;
        // The first lines do not wait for the one-second timer: the one written before is there.
        ASSERT_FALSE(Lines(dialog).isEmpty()) << entry.how;
        EXPECT_EQ(Lines(dialog)[0],
                  QString::fromStdString("loading file:\"" + folder_.File("image1.bin") + "\""));

        // Should the stop wait for the connect, the peer goes away and the connect ends.
        Watchdog watchdog(kJobWaitMs, [&peer] { peer.Close(); });
        entry.stop(dialog);
        EXPECT_FALSE(watchdog.Disarm()) << entry.how << " waited for the connect";
        EXPECT_EQ(job.succeeded, 0);
        EXPECT_EQ(dialog.isVisible(), entry.stays_open) << entry.how;
        if (entry.stays_open) {
            EXPECT_EQ(Lines(dialog).last(), "cancelled by user");
        }
    }
}

}  // namespace
