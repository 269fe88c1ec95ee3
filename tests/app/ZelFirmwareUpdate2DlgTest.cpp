/*
 * Drives the main window through its controls and checks the settings file, the file choice, the
 * marks for missing images, the log button and the checks made before an update starts. The
 * controls are found by their numeric ids, and the texts and prompts go to a recording service,
 * except in one test that opens the real file dialog. Every test gets a temporary folder that
 * poses as the program's folder, so the settings and log files are made there. The constructor
 * loads the settings and writes back missing ones, and closing saves them, so what one dialog
 * leaves in the file is what the next dialog in the same test starts with.
 */
#include "app/ZelFirmwareUpdate2Dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "frontend/LogFile.h"
#include "platform/PrivateProfile.h"
#include "tests/app/TempFolder.h"
#include "tests/support/QtApplicationEnvironment.h"
#include "tests/update/ui/ModalDriver.h"
#include "tests/update/ui/RecordingDialogServices.h"
#include "tests/update/ui/TextLanguageGuard.h"
#include "update/ui/DialogServices.h"

namespace {

using testing_support::ModalDriver;
using testing_support::ProgramIn;
using testing_support::ReadAll;
using testing_support::RecordingDialogServices;
using testing_support::TempFolder;
using testing_support::TextLanguageGuard;
using testing_support::WriteAll;

// Finds a control by its object name "id_<number>" and gives null if none of that type has it.
// Each slot has three ids in a row from 1000 + 3 * slot: tick, Select File button, file field.
// DSP, slot 2, thus has 1006, 1007 and 1008. Host and port are 1015 and 1016, Start is 1, Cancel 2
// and Log-File 1017.
template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
    return dialog.findChild<Widget*>(QStringLiteral("id_%1").arg(id));
}

class MainDialogTest : public ::testing::Test {
protected:
    // Reads the file afresh on each call, so it shows what was really stored and not what a dialog
    // holds. The default "<missing>" keeps an absent key apart from one that is there with an
    // empty value.
    std::string Setting(const char* section, const std::string& key) const {
        return platform::GetPrivateProfileString(section, key, "<missing>", IniName());
    }
    std::string IniName() const { return folder_.File("ZelFirmwareUpdate2.ini"); }

    TempFolder folder_;
    // Needs folder_ to be constructed already, and must precede any dialog, which looks for its
    // settings beside the program path.
    ProgramIn program_{folder_.Path()};
    RecordingDialogServices services_;
};

TEST_F(MainDialogTest, EveryControlHasItsTextAndIdAndTheTitleCarriesTheVersion) {
    CZelFirmwareUpdate2Dlg dialog(services_);
    EXPECT_EQ(dialog.windowTitle(), "QDM05 Firmware Update V1.01");
    EXPECT_FALSE(dialog.windowIcon().isNull());

    const struct {
        int id;
        const char* text;
    } buttons[] = {{1, "Start"},          {2, "Cancel"},         {1017, "Log-File"},   {1001, "Select File"},
                   {1004, "Select File"}, {1007, "Select File"}, {1010, "Select File"}};
    for (const auto& entry : buttons) {
        QPushButton* button = Control<QPushButton>(dialog, entry.id);
        ASSERT_NE(button, nullptr) << entry.id;
        EXPECT_EQ(button->text(), entry.text);
    }
    EXPECT_TRUE(Control<QPushButton>(dialog, 1)->isDefault());

    const struct {
        int id;
        const char* text;
    } checks[] = {{1000, "BIOS"}, {1003, "ARM"}, {1006, "DSP"}, {1009, "FPGA"}};
    for (const auto& entry : checks) {
        QCheckBox* check = Control<QCheckBox>(dialog, entry.id);
        ASSERT_NE(check, nullptr) << entry.id;
        EXPECT_EQ(check->text(), entry.text);
        // Two ids after the tick comes the slot's file field. It is read-only, so the operator
        // changes it through Select File.
        QLineEdit* file = Control<QLineEdit>(dialog, entry.id + 2);
        ASSERT_NE(file, nullptr) << entry.id + 2;
        EXPECT_TRUE(file->isReadOnly());
    }
    ASSERT_NE(Control<QLineEdit>(dialog, 1015), nullptr);
    ASSERT_NE(Control<QLineEdit>(dialog, 1016), nullptr);
    EXPECT_FALSE(Control<QLineEdit>(dialog, 1015)->isReadOnly());

    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->objectName() != "missing_files") {  // empty until a ticked file is missing
            labels << label->text();
        }
    }
    // Sorted so that the comparison does not depend on the order in which the labels were created.
    labels.sort();
    EXPECT_EQ(labels, QStringList({"Host/IP", "Port"}));

    // The arrangement of the layout: slot rows go down, the file fields line up.
    EXPECT_LT(Control<QCheckBox>(dialog, 1000)->y(), Control<QCheckBox>(dialog, 1003)->y());
    EXPECT_LT(Control<QCheckBox>(dialog, 1006)->y(), Control<QCheckBox>(dialog, 1009)->y());
    EXPECT_EQ(Control<QLineEdit>(dialog, 1002)->x(), Control<QLineEdit>(dialog, 1005)->x());
    EXPECT_LT(Control<QLineEdit>(dialog, 1015)->x(), Control<QLineEdit>(dialog, 1016)->x());
    EXPECT_GT(Control<QPushButton>(dialog, 1)->y(), Control<QLineEdit>(dialog, 1011)->y());
}

TEST_F(MainDialogTest, FirstStartInAnEmptyFolderShowsDefaultsAndWritesAllTenKeys) {
    ASSERT_FALSE(std::filesystem::exists(IniName()));
    CZelFirmwareUpdate2Dlg dialog(services_);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1015)->text(), "0.0.0.0");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1016)->text(), "6666");
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_FALSE(Control<QCheckBox>(dialog, 1000 + 3 * slot)->isChecked());
        EXPECT_EQ(Control<QLineEdit>(dialog, 1002 + 3 * slot)->text(), "");
    }

    // Nothing was closed or saved by hand: the constructor alone has written the defaults.
    EXPECT_EQ(Setting("settings", "ip"), "0.0.0.0");
    EXPECT_EQ(Setting("settings", "port"), "6666");
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Setting("files", "file" + std::to_string(n)), "");
        EXPECT_EQ(Setting("files", "active" + std::to_string(n)), "0");
    }
    const std::string content = ReadAll(IniName());
    // Counts the keys by their equals signs: ip and port, plus file and active for each of four
    // slots, 2 + 4 * 2 = 10. A key written twice or an extra one would show here.
    EXPECT_EQ(std::count(content.begin(), content.end(), '='), 10) << content;
}

TEST_F(MainDialogTest, StoredValuesAreShownWithHexTicksAndPathsInsideTheProgramFolderShortened) {
    // Covers a path outside the program's folder, one inside it, a hexadecimal tick, a decimal
    // one, a tick that is no number and, for ARM, no tick at all. The outside path is shown as
    // stored, the inside one becomes "./..." with its letter case kept, "0x1" counts as ticked and
    // "abc" as unticked.
    WriteAll(IniName(), "[settings]\nip=192.168.1.20\nport=7000\n[files]\nfile1=/srv/FW/Bios.bin\nfile2=" +
                            folder_.File("Images/ARM_V2.BIN") + "\nactive3=0x1\nactive4=1\nactive1=abc\n");
    CZelFirmwareUpdate2Dlg dialog(services_);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1015)->text(), "192.168.1.20");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1016)->text(), "7000");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1002)->text(), "/srv/FW/Bios.bin");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1005)->text(), "./Images/ARM_V2.BIN");
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1000)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 1003)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1006)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1009)->isChecked());
    EXPECT_EQ(Setting("files", "active2"), "0");  // missing, so written back
}

TEST_F(MainDialogTest, SelectFileOffersTheSlotWordInAnyCaseAndShortensTheChoice) {
    const TextLanguageGuard english("en");
    CZelFirmwareUpdate2Dlg dialog(services_);
    dialog.show();
    // What the recording service will hand back as the operator's choice; the file need not exist.
    services_.chosen_file = QString::fromStdString(folder_.File("Images/ARM_V2.BIN"));
    QTest::mouseClick(Control<QPushButton>(dialog, 1004), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1005)->text(), "./Images/ARM_V2.BIN");
    ASSERT_EQ(services_.filters.size(), 1U);
    // Qt separates the entries of a filter list with ";;", so the slot's own filter comes first
    // and "All files" second.
    EXPECT_EQ(services_.filters[0], CZelFirmwareUpdate2Dlg::SlotFileFilter(1) + ";;All files (*)");
    EXPECT_TRUE(services_.filters[0].startsWith("*arm* ("));
    EXPECT_EQ(services_.titles[0], "Select the ARM image");

    // The second time the dialog opens on the file shown, as a full path.
    services_.chosen_file = QStringLiteral("/srv/FW/Arm.bin");
    QTest::mouseClick(Control<QPushButton>(dialog, 1004), Qt::LeftButton);
    // The field shows "./Images/ARM_V2.BIN", yet the dialog is given the full path, so opening it
    // does not depend on the working directory.
    EXPECT_EQ(services_.initial_paths.back(), QString::fromStdString(folder_.File("Images/ARM_V2.BIN")));
    EXPECT_EQ(Control<QLineEdit>(dialog, 1005)->text(), "/srv/FW/Arm.bin");

    // An empty optional stands for a cancelled dialog: the field has to keep the earlier choice,
    // and the BIOS field was never touched by any of the three clicks.
    services_.chosen_file.reset();
    QTest::mouseClick(Control<QPushButton>(dialog, 1004), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1005)->text(), "/srv/FW/Arm.bin");
    EXPECT_EQ(Control<QLineEdit>(dialog, 1002)->text(), "");
}

TEST_F(MainDialogTest, SlotFiltersMatchTheWordWithoutRegardToCase) {
    std::filesystem::create_directories(folder_.Path() / "images");
    for (const char* name :
         {"ARM_V2.BIN", "arm.bin", "Bios.BIN", "qdm_dsp_3.bin", "FPGA.rbf", "readme.txt"}) {
        WriteAll(folder_.File(std::string("images/") + name), "x");
    }
    const QDir images(QString::fromStdString(folder_.File("images")));
    const struct {
        int32_t slot;
        QStringList names;
    } cases[] = {
        {0, {"Bios.BIN"}}, {1, {"ARM_V2.BIN", "arm.bin"}}, {2, {"qdm_dsp_3.bin"}}, {3, {"FPGA.rbf"}}};
    for (const auto& entry : cases) {
        const QString filter = CZelFirmwareUpdate2Dlg::SlotFileFilter(entry.slot);
        // Splits a filter into its label and the pattern in parentheses. Neither may contain a
        // blank, because Qt reads blanks inside the parentheses as separators between patterns.
        const QRegularExpression parts(QStringLiteral("^(\\S+) \\((\\S+)\\)$"));
        const QRegularExpressionMatch match = parts.match(filter);
        ASSERT_TRUE(match.hasMatch()) << filter.toStdString();
        // Requires a star at both ends of the label: from "*arm*" the middle part is "arm", and
        // putting the stars back must give the same text.
        EXPECT_EQ(match.captured(1), "*" + match.captured(1).mid(1, match.captured(1).size() - 2) + "*");
        // The pattern, matched case-sensitively, still finds every case of the word.
        EXPECT_EQ(images.entryList({match.captured(2)}, QDir::Files | QDir::CaseSensitive, QDir::Name),
                  entry.names)
            << filter.toStdString();
    }
    EXPECT_TRUE(CZelFirmwareUpdate2Dlg::SlotFileFilter(0).startsWith("*bios* ("));
    EXPECT_TRUE(CZelFirmwareUpdate2Dlg::SlotFileFilter(3).startsWith("*fpga* ("));
}

TEST_F(MainDialogTest, OpenFileDialogWithTheSlotFilterListsTheWordInAnyCase) {
    for (const char* name : {"ARM_V2.BIN", "arm.bin", "Bios.BIN", "notes.txt"}) {
        WriteAll(folder_.File(name), "x");
    }
    QFileDialog chooser;
    // Qt's own dialog is forced because a native one has no child widgets to look into. Hiding the
    // details cuts the label at the parentheses, so the operator does not see the pattern.
    chooser.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    chooser.setNameFilter(CZelFirmwareUpdate2Dlg::SlotFileFilter(1));
    chooser.setDirectory(QString::fromStdString(folder_.Path().string()));
    chooser.show();
    // "listView" and "fileTypeCombo" are the object names Qt gives these parts inside its file
    // dialog.
    auto* view = chooser.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    // Reads the rows below the view's root index, which is the folder being shown, so it returns
    // what an operator would see after filtering.
    const auto listed = [view] {
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            names << view->model()->index(row, 0, root).data().toString();
        }
        names.sort();
        return names;
    };
    // The file system model fills its list in the background, so the rows arrive some time after
    // show. Polling ends as soon as the list is right and gives up after 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return listed() == QStringList({"ARM_V2.BIN", "arm.bin"});
        },
        5000))
        << listed().join(",").toStdString();
    auto* filters = chooser.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->currentText(), "*arm*");
}

// The real open-file dialog, as Select File shows it: caption, filters, the slot's first and
// selected; what the operator picks lands in the field.
TEST_F(MainDialogTest, SelectFileShowsTheRealOpenFileDialogWithTitleAndBothFilters) {
    const TextLanguageGuard english("en");
    WriteAll(folder_.File("arm.bin"), "x");
    CZelFirmwareUpdate2Dlg dialog(DesktopDialogServices());
    dialog.show();
    struct {
        bool seen = false;
        QString title;
        QStringList filters;
        QString selected;
    } seen;
    const ModalDriver driver([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        // Acts on the first sight of the file dialog only; a further tick while it is closing must
        // not overwrite the notes or accept it twice.
        if (chooser == nullptr || seen.seen) {
            return;
        }
        seen = {true, chooser->windowTitle(), chooser->nameFilters(), chooser->selectedNameFilter()};
        // The file has to be selected before accept, which takes the selection as the result.
        chooser->selectFile(QString::fromStdString(folder_.File("arm.bin")));
        static_cast<QDialog*>(chooser)->accept();  // public in QDialog, the file dialog's own runs
    });
    // The click returns only after the modal file dialog has been accepted by the driver, so the
    // notes are complete on the next line.
    QTest::mouseClick(Control<QPushButton>(dialog, 1004), Qt::LeftButton);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.title, "Select the ARM image");
    EXPECT_EQ(seen.filters, QStringList({CZelFirmwareUpdate2Dlg::SlotFileFilter(1), "All files (*)"}));
    EXPECT_EQ(seen.selected, "*arm*");  // the slot's filter, shown without its patterns
    EXPECT_EQ(Control<QLineEdit>(dialog, 1005)->text(), "./arm.bin");
    dialog.reject();
}

TEST_F(MainDialogTest, HostHasTheFocusAtStartAndPortTakesOnlyDigits) {
    CZelFirmwareUpdate2Dlg dialog(services_);
    dialog.show();
    dialog.activateWindow();
    // The focus widget is known only for the active window, so the test waits for the activation
    // instead of assuming it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(dialog, 1015));
    QLineEdit* port = Control<QLineEdit>(dialog, 1016);
    port->clear();
    // Letters, the minus, the blank and the dot are dropped, leaving 7, 0, 0, 0, 1. The result
    // 70001 is above the highest port, 65535: typing is limited to digits, while the range is
    // judged at Start.
    QTest::keyClicks(port, "7a0-0 0.1x");
    EXPECT_EQ(port->text(), "70001");
    dialog.reject();
}

TEST_F(MainDialogTest, ATickedSlotWhoseFileIsMissingIsMarkedBeforeStart) {
    const TextLanguageGuard english("en");
    WriteAll(folder_.File("arm.bin"), "x");
    CZelFirmwareUpdate2Dlg dialog(services_);
    dialog.show();
    QCheckBox* bios = Control<QCheckBox>(dialog, 1000);
    QCheckBox* arm = Control<QCheckBox>(dialog, 1003);
    QLineEdit* arm_file = Control<QLineEdit>(dialog, 1005);
    auto* line = dialog.findChild<QLabel*>(QStringLiteral("missing_files"));
    ASSERT_NE(line, nullptr);
    // Taken before any mark is set, as the colour a field must return to once its file is found or
    // its slot unticked.
    const QColor usual = dialog.palette().color(QPalette::Text);
    const struct {
        const char* label;
        bool bios_ticked;
        bool arm_ticked;
        const char* arm_file;
        const char* tooltip;
        const char* line;
    } steps[] = {
        {"unticked and missing", false, false, "./gone.bin", "", ""},
        {"ticked and missing", false, true, "./gone.bin", "file not found", "file not found: ARM"},
        {"the file chosen is there", false, true, "./arm.bin", "", ""},
        {"no file chosen", false, true, "", "file not found", "file not found: ARM"},
        {"two slots", true, true, "", "file not found", "file not found: BIOS, ARM"},
        {"untick", true, false, "", "", "file not found: BIOS"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        bios->setChecked(step.bios_ticked);
        arm->setChecked(step.arm_ticked);
        arm_file->setText(step.arm_file);
        EXPECT_EQ(arm_file->toolTip(), step.tooltip);
        EXPECT_EQ(line->text(), step.line);
        // The red text and the tooltip go together: where the tooltip is empty, the usual colour
        // must be back.
        EXPECT_EQ(arm_file->palette().color(QPalette::Text),
                  *step.tooltip != '\0' ? QColor(0xc62828) : usual);
    }
    // Marking is silent; no message box may come before Start is pressed.
    EXPECT_TRUE(services_.messages.empty());
    dialog.reject();
}

TEST_F(MainDialogTest, EveryWayOfClosingSavesTheFieldsIncludingUnsavedEdits) {
    // Escape, the window's close button and Cancel, which must all take the same saving path.
    const std::function<void(CZelFirmwareUpdate2Dlg&)> closers[] = {
        [](CZelFirmwareUpdate2Dlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [](CZelFirmwareUpdate2Dlg& dialog) { dialog.close(); },
        [](CZelFirmwareUpdate2Dlg& dialog) {
            QTest::mouseClick(Control<QPushButton>(dialog, 2), Qt::LeftButton);
        },
    };
    // Goes into every value, so each round expects something the round before did not store and a
    // closer that saves nothing is noticed. The ARM tick alternates for the same reason: 1, 0, 1.
    int round = 0;
    for (const auto& close : closers) {
        ++round;
        CZelFirmwareUpdate2Dlg dialog(services_);
        dialog.show();
        QLineEdit* host = Control<QLineEdit>(dialog, 1015);
        host->clear();
        // Typed key by key, with the focus still in the field when the window closes, so the edit
        // has not been committed by leaving it.
        QTest::keyClicks(host, QStringLiteral("10.0.0.%1").arg(round));
        Control<QLineEdit>(dialog, 1016)->setText(QStringLiteral("%1").arg(7000 + round));
        Control<QCheckBox>(dialog, 1003)->setChecked(round % 2 == 1);
        // The file does not exist. Closing stores the path all the same, shortened to
        // "./fpga_1.rbf" in the first round.
        services_.chosen_file =
            QString::fromStdString(folder_.File("fpga_" + std::to_string(round) + ".rbf"));
        QTest::mouseClick(Control<QPushButton>(dialog, 1010), Qt::LeftButton);

        close(dialog);
        EXPECT_FALSE(dialog.isVisible()) << round;
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(Setting("settings", "ip"), "10.0.0." + std::to_string(round));
        EXPECT_EQ(Setting("settings", "port"), std::to_string(7000 + round));
        EXPECT_EQ(Setting("files", "active2"), round % 2 == 1 ? "1" : "0");
        EXPECT_EQ(Setting("files", "file4"), "./fpga_" + std::to_string(round) + ".rbf");
    }
    EXPECT_TRUE(services_.messages.empty());
}

// Stands in for write(2) and fails as it does on a full disk: -1 with errno set, from which the
// message takes its reason.
ssize_t DiskIsFull(int /*fd*/, const void* /*bytes*/, size_t /*count*/) {
    errno = ENOSPC;
    return -1;
}

TEST_F(MainDialogTest, SettingsThatCannotBeSavedAreToldWithTheFileAndTheReasonAndTheOldFileStays) {
    CZelFirmwareUpdate2Dlg dialog(services_);
    dialog.show();
    // Taken after the constructor has written the defaults, so it is the complete file that the
    // failed save has to leave alone.
    const std::string before = ReadAll(IniName());
    Control<QLineEdit>(dialog, 1015)->setText("10.9.8.7");
    // Set just around the closing, so the failure hits this save and no other. It is taken back at
    // once because it applies to the whole process and would reach into later tests.
    platform::SetFileWriteFunction(&DiskIsFull);
    dialog.reject();
    platform::SetFileWriteFunction(nullptr);

    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(services_.messages.size(), 1U);
    EXPECT_EQ(services_.messages[0].text,
              QString::fromStdString("settings not saved (No space left on device): " + IniName() + "\r\n"));
    EXPECT_EQ(services_.messages[0].kind, DialogServices::MessageKind::kWarning);
    // Byte for byte the same, so the failed save neither emptied nor cut the file; the new host is
    // lost, and the window closes nevertheless.
    EXPECT_EQ(ReadAll(IniName()), before);
    EXPECT_EQ(Setting("settings", "ip"), "0.0.0.0");
}

TEST_F(MainDialogTest, LogFileOpensTheLogBesideTheProgram) {
    // Written first, since the button opens only a log that exists.
    WriteAll(folder_.File("ZelFirmwareUpdate2.log"),
             "[2025-10-11 14:03:27] S/N:1 (IP:h) - ARM - update OK\r\n");
    CZelFirmwareUpdate2Dlg dialog(services_);
    dialog.show();
    QTest::mouseClick(Control<QPushButton>(dialog, 1017), Qt::LeftButton);
    ASSERT_EQ(services_.opened.size(), 1U);
    EXPECT_EQ(services_.opened[0].toStdString(), GetLogFileName());
    EXPECT_EQ(GetLogFileName(), folder_.File("ZelFirmwareUpdate2.log"));
    EXPECT_TRUE(services_.messages.empty());
}

TEST_F(MainDialogTest, LogFileSaysWhereTheLogIsWhenThereIsNoneOrNothingOpensIt) {
    // In the first row nothing may be handed to the desktop (opened is 0); in the second the
    // attempt is made once and fails. The two differ in kind as well: no log yet is information, a
    // log that can't be opened is a warning.
    const struct {
        const char* label;
        bool log_exists;
        bool open_ok;
        size_t opened;
        const char* text;
        DialogServices::MessageKind kind;
    } cases[] = {
        {"no log yet", false, true, 0, "There is no log file yet. The first update writes it to\n",
         DialogServices::MessageKind::kInformation},
        {"no handler", true, false, 1, "No program could open the log file\n",
         DialogServices::MessageKind::kWarning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The folder is shared by both rounds, so the log and the records are reset each time.
        // Removing a file that is not there is no error.
        std::filesystem::remove(GetLogFileName());
        if (c.log_exists) {
            WriteAll(GetLogFileName(), "line\r\n");
        }
        services_.messages.clear();
        services_.opened.clear();
        services_.open_ok = c.open_ok;
        CZelFirmwareUpdate2Dlg dialog(services_);
        dialog.show();
        QTest::mouseClick(Control<QPushButton>(dialog, 1017), Qt::LeftButton);
        EXPECT_EQ(services_.opened.size(), c.opened);
        ASSERT_EQ(services_.messages.size(), 1U);
        // The message ends with the log's full path, so the operator can find the file by hand.
        EXPECT_EQ(services_.messages[0].text.toStdString(), c.text + GetLogFileName());
        EXPECT_EQ(services_.messages[0].kind, c.kind);
        dialog.reject();
    }
}

// Provides a folder with valid BIOS and DSP images and an empty DSP one, so that a test can spoil
// one thing at a time and see what Start says.
class StartCheckTest : public MainDialogTest {
protected:
    void SetUp() override {
        WriteAll(folder_.File("bios.bin"), std::string(10, 'b'));
        WriteAll(folder_.File("dsp.bin"), std::string(10, 'd'));
        WriteAll(folder_.File("empty_dsp.bin"), "");
        // Without any active key all four slots start unticked; without file2 and file4 the ARM
        // and FPGA fields start empty.
        WriteAll(IniName(),
                 "[settings]\nip=127.0.0.1\nport=6666\n[files]\nfile1=./bios.bin\nfile3=./dsp.bin\n");
    }

    // Presses Start (or Enter in the Host/IP field) and notes whether any window opened.
    void Start(CZelFirmwareUpdate2Dlg& dialog, bool with_enter = false) {
        // Messages go to the recording service, so a modal widget seen here would be a real
        // window, such as a progress window. The flag is only ever set, so it covers all Starts of
        // a test.
        ModalDriver driver([this](QWidget* modal) { windows_opened_ |= modal != nullptr; });
        if (with_enter) {
            QTest::keyClick(Control<QLineEdit>(dialog, 1015), Qt::Key_Return);
        } else {
            QTest::mouseClick(Control<QPushButton>(dialog, 1), Qt::LeftButton);
        }
    }

    bool windows_opened_ = false;
};

TEST_F(StartCheckTest, NothingTickedDoesNothing) {
    CZelFirmwareUpdate2Dlg dialog(services_);
    dialog.show();
    Start(dialog);
    EXPECT_TRUE(services_.messages.empty());
    EXPECT_FALSE(windows_opened_);
    EXPECT_FALSE(std::filesystem::exists(GetLogFileName()));
}

TEST_F(StartCheckTest, MissingOrEmptyFileOrUnusablePortShowsItsMessageAndRunsNothing) {
    // Every row fails in one respect while BIOS is valid and ticked. The second ticks FPGA, whose
    // field is empty, so nothing follows "file not found: ". 65536 is the first number above the
    // port range.
    const struct {
        int slot_ticked_too;  // besides BIOS; -1 none
        const char* dsp_file;
        const char* port;
        QString message;
    } cases[] = {
        {2, "./missing_dsp.bin", "6666", "file not found: ./missing_dsp.bin\r\n"},
        {3, "./dsp.bin", "6666", "file not found: \r\n"},
        {2, "./empty_dsp.bin", "6666", "empty image file for DSP: ./empty_dsp.bin\r\n"},
        {-1, "./dsp.bin", "65536", "invalid port: 65536\r\n"},
        {-1, "./dsp.bin", "-1", "invalid port: -1\r\n"},
        {-1, "./dsp.bin", "port", "invalid port: \"port\" is not a number\r\n"},
    };
    for (const auto& entry : cases) {
        CZelFirmwareUpdate2Dlg dialog(services_);
        dialog.show();
        // Closing saves the ticks and the next round's dialog loads them, so they add up and the
        // order of the rows matters. From the third row on FPGA stays ticked without a file, yet
        // the messages expected are about DSP and then the port: slots are checked in order, the
        // port ahead of the files, and the first problem ends the check.
        Control<QCheckBox>(dialog, 1000)->setChecked(true);
        if (entry.slot_ticked_too >= 0) {
            Control<QCheckBox>(dialog, 1000 + 3 * entry.slot_ticked_too)->setChecked(true);
        }
        Control<QLineEdit>(dialog, 1008)->setText(entry.dsp_file);
        // Setting the text directly brings in "-1" and "port", which typing into the field would
        // not let through.
        Control<QLineEdit>(dialog, 1016)->setText(entry.port);
        services_.messages.clear();
        Start(dialog);
        // Exactly one message, even where more than one slot would have something to complain
        // about.
        ASSERT_EQ(services_.messages.size(), 1U) << entry.port;
        EXPECT_EQ(services_.messages[0].text, entry.message);
        EXPECT_EQ(services_.messages[0].kind, DialogServices::MessageKind::kWarning);
        dialog.reject();
    }
    EXPECT_FALSE(windows_opened_);
    // A refused Start is not a failed update, so it leaves no line in the log.
    EXPECT_FALSE(std::filesystem::exists(GetLogFileName()));
}

TEST_F(StartCheckTest, EnterInTheHostFieldRunsStart) {
    CZelFirmwareUpdate2Dlg dialog(services_);
    dialog.show();
    dialog.activateWindow();
    Control<QCheckBox>(dialog, 1000)->setChecked(true);
    // An impossible port makes Start answer with a message and go no further, which shows that
    // Enter reached it without a device being needed.
    Control<QLineEdit>(dialog, 1016)->setText("70000");
    Start(dialog, true);
    ASSERT_EQ(services_.messages.size(), 1U);
    EXPECT_EQ(services_.messages[0].text, "invalid port: 70000\r\n");
    // Enter must run Start and not close the dialog as well.
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
