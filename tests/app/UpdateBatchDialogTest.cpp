/*
 * Runs whole update batches through the real main window and progress windows against a simulated
 * device, and checks what the operator sees, what the log holds and what the device received. The
 * fixture writes the images and a settings file, presses Start and lets a modal driver press OK in
 * the progress windows, while message boxes and questions go to a recording service instead of the
 * screen. Each test sets up the device or the files first, calls RunBatch once, and then compares
 * the recorded titles, messages and log. The folder, the program path and the records are shared
 * through the fixture's members.
 */
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/ZelFirmwareUpdate2Dlg.h"
#include "frontend/LogFile.h"
#include "tests/app/TempFolder.h"
#include "tests/support/QtApplicationEnvironment.h"
#include "tests/support/SimRig.h"
#include "tests/update/ui/ModalDriver.h"
#include "tests/update/ui/RecordingDialogServices.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/StringManager.h"
#include "update/FwDeviceItems.h"
#include "update/ui/FwUpdateDlg.h"

namespace {

using testing_support::ModalDriver;
using testing_support::ProgramIn;
using testing_support::ReadAll;
using testing_support::RecordingDialogServices;
using testing_support::TempFolder;
using testing_support::WriteAll;
using testsupport::FastDevice;
using testsupport::FastJobSettings;
using testsupport::SimRig;

// Matches the bracketed date and time and the blank that open each log line, as the time itself
// can't be known beforehand.
constexpr const char* kStamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )";

// Runs Start of a main window whose settings file names the images; notes every progress
// window that opens and presses its OK once the job has ended.
class UpdateBatchDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The failure message's reason follows the texts' language: English here.
        COrvikTools::Initialize(0);
        ASSERT_TRUE(SetLanguage("en"));
        std::filesystem::create_directories(folder_.Path() / "images");
        for (const char* name : {"bios.bin", "arm.bin", "dsp.bin", "fpga.rbf"}) {
            // Each image is 700 times the first letter of its own name, so the bytes found on the
            // device tell which file was sent: 'a' for arm.bin, 'f' for fpga.rbf.
            WriteAll(folder_.File(std::string("images/") + name), std::string(700, name[0]));
        }
    }

    // Plays one batch from Start to closing the main window. The text in actives is appended to
    // the [files] section, so it must consist of whole "activeN=..." lines; a slot it leaves out
    // stays unticked.
    void RunBatch(SimRig& rig, const std::string& actives) {
        WriteAll(folder_.File("ZelFirmwareUpdate2.ini"),
                 "[settings]\nip=127.0.0.1\nport=" + std::to_string(rig.Port()) +
                     "\n[files]\nfile1=./images/bios.bin\nfile2=./images/arm.bin\nfile3=./images/dsp.bin\n"
                     "file4=./images/fpga.rbf\n" +
                     actives);
        CZelFirmwareUpdate2Dlg dialog(services_);
        dialog.SetJobSettings(FastJobSettings());
        dialog.show();
        // Noted at the moment of asking, when the progress window is still the active modal one,
        // so its title tells which job the question belongs to.
        services_.on_question = [this] {
            asked_in_.push_back(QApplication::activeModalWidget()->windowTitle());
        };
        ModalDriver driver([this](QWidget* modal) {
            auto* progress = qobject_cast<CFwUpdateDlg*>(modal);
            if (progress == nullptr) {
                return;
            }
            // The callback sees the same window many times, but it should be listed once. The
            // address alone would not do, because a later window may be given the address of one
            // already destroyed; a changed title then still marks it as new.
            if (windows_.isEmpty() || windows_.last() != progress->windowTitle() ||
                last_window_ != progress) {
                windows_ << progress->windowTitle();
                last_window_ = progress;
            }
            auto* ok = progress->findChild<QPushButton*>(QStringLiteral("id_%1").arg(CFwUpdateDlg::kIdOk));
            if (ok->isEnabled()) {
                // Read before the click, so that it proves what was on disk while the window was
                // still open.
                log_at_ok_ << QString::fromStdString(ReadAll(GetLogFileName()));
                QTest::mouseClick(ok, Qt::LeftButton);
            }
        });
        // The click returns after the whole batch, since the progress windows are modal and run
        // inside it; the driver must therefore be in place already.
        QTest::mouseClick(dialog.findChild<QPushButton*>("id_1"), Qt::LeftButton);
        dialog.reject();
    }

    TempFolder folder_;
    // Declared after folder_, whose path it needs when it is constructed; it is also destroyed
    // before the folder.
    ProgramIn program_{folder_.Path()};
    RecordingDialogServices services_;
    QStringList windows_;
    // Serves for comparison only and is never dereferenced, as the window may be gone by then.
    const QObject* last_window_ = nullptr;
    QStringList asked_in_;
    QStringList log_at_ok_;  // the log as it stood when OK of a progress window was pressed
};

TEST_F(UpdateBatchDialogTest, TwoTickedSlotsRunInSlotOrderAndOnlyTheLastAsksTheRebootQuestion) {
    SimRig rig;
    ASSERT_TRUE(rig.Started());
    RunBatch(rig, "active1=0\nactive2=1\nactive3=0\nactive4=1\n");

    EXPECT_EQ(windows_, QStringList({"...flashing [127.0.0.1] ARM", "...flashing [127.0.0.1] FPGA"}));
    EXPECT_EQ(asked_in_, QStringList({"...flashing [127.0.0.1] FPGA"}));
    ASSERT_EQ(services_.messages.size(), 1U);
    EXPECT_EQ(services_.messages[0].text, "2 firmware update(s) successfull");
    EXPECT_EQ(services_.messages[0].kind, DialogServices::MessageKind::kInformation);

    const QString log = QString::fromStdString(ReadAll(GetLogFileName()));
    // Anchored at both ends, so exactly these two lines may be in the log, in slot order. The
    // single arg fills both %1 places with the stamp.
    const QRegularExpression expected(
        QStringLiteral("^%1S/N:005\\.000001 \\(IP:127\\.0\\.0\\.1\\) - ARM - update OK\\r\\n"
                       "%1S/N:005\\.000001 \\(IP:127\\.0\\.0\\.1\\) - FPGA - update OK\\r\\n$")
            .arg(kStamp));
    EXPECT_TRUE(expected.match(log).hasMatch()) << log.toStdString();
    // The images came from the program's folder, whatever the working directory.
    ASSERT_TRUE(rig.Device().FlashedImage(1).has_value());
    // The device counts slots from 0: 1 is ARM, the settings' file2, and 3 is FPGA, its file4.
    ASSERT_TRUE(rig.Device().FlashedImage(3).has_value());
    EXPECT_EQ(*rig.Device().FlashedImage(3), std::vector<uint8_t>(700, 'f'));
}

TEST_F(UpdateBatchDialogTest, DeviceThatNumbersItsOwnFramesIsUpdated) {
    sim::DeviceOptions device = FastDevice();
    device.freedoms.own_sequence_start = 200;
    SimRig rig(device);
    ASSERT_TRUE(rig.Started());
    RunBatch(rig, "active1=0\nactive2=1\nactive3=0\nactive4=0\n");

    ASSERT_EQ(services_.messages.size(), 1U);
    EXPECT_EQ(services_.messages[0].text, "1 firmware update(s) successfull");
    // Comparing the optional itself covers both cases: without a flashed image it is unequal to
    // any vector, and the test fails without reading an empty value.
    EXPECT_EQ(rig.Device().FlashedImage(1), std::vector<uint8_t>(700, 'a'));
}

TEST_F(UpdateBatchDialogTest, DeviceErrorInTheFirstSlotLogsOneFailureShowsItAndRunsNothingMore) {
    sim::DeviceOptions device = FastDevice();
    device.faults.device_error = sim::DeviceErrorFault{7, 50};
    SimRig rig(device);
    ASSERT_TRUE(rig.Started());
    RunBatch(rig, "active1=1\nactive2=1\n");

    EXPECT_EQ(windows_, QStringList({"...flashing [127.0.0.1] BIOS"}));
    EXPECT_TRUE(asked_in_.isEmpty());
    ASSERT_EQ(services_.messages.size(), 1U);
    // The result line first, then slot, device and reason.
    EXPECT_TRUE(services_.messages[0].text.startsWith(
        QStringLiteral("S/N:005.000001 (IP:127.0.0.1) - BIOS - update FAILED\r\n\r\nBIOS - 127.0.0.1:%1\r\n"
                       "the device reported error 7 (no description known) (while sending the image; last "
                       "device state: ")
            .arg(rig.Port())))
        << services_.messages[0].text.toStdString();
    EXPECT_EQ(services_.messages[0].kind, DialogServices::MessageKind::kWarning);
    const QString log = QString::fromStdString(ReadAll(GetLogFileName()));
    const QRegularExpression expected(
        QStringLiteral("^%1S/N:005\\.000001 \\(IP:127\\.0\\.0\\.1\\) - BIOS - update FAILED\\r\\n$")
            .arg(kStamp));
    EXPECT_TRUE(expected.match(log).hasMatch()) << log.toStdString();
    // One start request in total shows that the ticked ARM slot was never begun after BIOS failed.
    EXPECT_EQ(rig.RequestsFor(DATA_ID_FW_START), 1U);
    // Written when the job ended, while its window still waited for the operator.
    EXPECT_EQ(log_at_ok_, QStringList({log}));
}

TEST_F(UpdateBatchDialogTest, SerialNumberThatWouldForgeALineIsShownAndLoggedEscapedInOneLine) {
    sim::DeviceOptions device = FastDevice();
    // Written raw, the CR LF would end the log line early and the rest would look like an entry of
    // its own, and the ESC sequence could act on a terminal. Expected instead are the visible
    // texts \x0D, \x0A and \x1B.
    device.serial_no = "7\r\n[2026] S/N:8 OK\x1B[2J";
    device.faults.device_error = sim::DeviceErrorFault{7, 50};
    SimRig rig(device);
    ASSERT_TRUE(rig.Started());
    RunBatch(rig, "active2=1\n");

    const QString shown = "S/N:7\\x0D\\x0A[2026] S/N:8 OK\\x1B[2J (IP:127.0.0.1) - ARM - update FAILED";
    ASSERT_EQ(services_.messages.size(), 1U);
    EXPECT_TRUE(services_.messages[0].text.startsWith(shown + "\r\n\r\nARM - "))
        << services_.messages[0].text.toStdString();
    const QString log = QString::fromStdString(ReadAll(GetLogFileName()));
    // The escaped text goes through QRegularExpression::escape, since its brackets, backslashes
    // and dots must match literally.
    const QRegularExpression expected(
        QStringLiteral("^%1%2\\r\\n$").arg(kStamp, QRegularExpression::escape(shown)));
    EXPECT_TRUE(expected.match(log).hasMatch()) << log.toStdString();
}

TEST_F(UpdateBatchDialogTest, LogThatCannotBeWrittenIsToldOncePerBatchWithTheFileAndTheReason) {
    SimRig rig;
    ASSERT_TRUE(rig.Started());
    // A directory under the log's name makes opening it for writing fail, whatever rights the test
    // runs with.
    std::filesystem::create_directory(GetLogFileName());
    RunBatch(rig, "active2=1\nactive4=1\n");

    EXPECT_EQ(windows_, QStringList({"...flashing [127.0.0.1] ARM", "...flashing [127.0.0.1] FPGA"}));
    // Two jobs fail to log but just one warning comes, ahead of the summary, and both updates
    // still run to their end.
    ASSERT_EQ(services_.messages.size(), 2U);
    EXPECT_EQ(services_.messages[0].text,
              QString::fromStdString("log file not written (Is a directory): " + GetLogFileName() + "\r\n"));
    EXPECT_EQ(services_.messages[0].kind, DialogServices::MessageKind::kWarning);
    EXPECT_EQ(services_.messages[1].text, "2 firmware update(s) successfull");
}

TEST_F(UpdateBatchDialogTest, JobThatFailsBeforeReachingTheDeviceLogsAnEmptySerialNumber) {
    SimRig rig;
    ASSERT_TRUE(rig.Started());
    // Over the BIOS image's bound: refused before connecting.
    WriteAll(folder_.File("images/bios.bin"), std::string(1024 * 1024 + 1, 'b'));
    RunBatch(rig, "active1=1\n");

    ASSERT_EQ(services_.messages.size(), 1U);
    EXPECT_EQ(
        services_.messages[0].text,
        QStringLiteral("S/N: (IP:127.0.0.1) - BIOS - update FAILED\r\n\r\nBIOS - 127.0.0.1:%1\r\nthe image "
                       "is larger than its slot allows (while loading the image file)")
            .arg(rig.Port()));
    // No connection was made, which is why the serial number in the message is empty: it could not
    // have been read.
    EXPECT_TRUE(rig.Journal().Events("connect").empty());
}

}  // namespace
