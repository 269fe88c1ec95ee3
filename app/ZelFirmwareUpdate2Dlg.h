#pragma once

#include <QDialog>
#include <QIcon>

#include <array>
#include <cstdint>

#include "app/BatchLog.h"
#include "app/IniFile.h"
#include "frontend/UpdateBatch.h"
#include "platform/ReplaceFile.h"
#include "update/FwImageInfo.h"
#include "update/FwSettings.h"

class DialogServices;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The main window: device address, the four image slots and the Start command that runs
// them as a batch of update jobs. Its fields come from the settings file when it opens and
// go back to it however it closes.
class CZelFirmwareUpdate2Dlg : public QDialog {
    Q_OBJECT

public:
    // Control ids; slot i has the check box kIdFirstCheck + 3i, its "Select File" button one
    // more and its file field two more. Each control's object name is "id_<id>".
    static constexpr int kIdStart = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdFirstCheck = 1000;
    static constexpr int kIdsPerSlot = 3;
    static constexpr int kIdHost = 1015;
    static constexpr int kIdPort = 1016;
    static constexpr int kIdLogFile = 1017;

    // services answers for the operator (not owned, must outlive the dialog).
    explicit CZelFirmwareUpdate2Dlg(DialogServices& services, QWidget* parent = nullptr);

    // The time-outs and pauses every job of a batch runs with.
    void SetJobSettings(const FwSettings& settings) { job_settings_ = settings; }

    void LoadSettings();
    // Writes every field back; the first write that failed, if any.
    platform::FileWriteResult SaveSettings();

    void OnSelectFile(int32_t slot);
    // Opens the log with the desktop's handler; says where the log is when there is none yet
    // or nothing could open it.
    void OnLogFile();
    // The Start command: checks every ticked slot, then runs one job per slot in order.
    void OnStart();

    // Every way of closing (Cancel, Escape, the close box) saves the fields first.
    void accept() override;
    void reject() override;

    // The open-file dialog's filter for a slot: only names containing the slot's word, in
    // any case.
    static QString SlotFileFilter(int32_t slot);
    // What the open-file dialog offers: the slot's filter first, then every file.
    static QString SlotFileFilters(int32_t slot);
    // The open-file dialog's caption, naming the slot.
    static QString SlotChooserTitle(int32_t slot);

    // Marks every ticked slot whose file does not exist, beside its field and on the line
    // above Start; runs whenever a field or tick changes and when the window is activated.
    void MarkMissingFiles();

protected:
    void changeEvent(QEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();
    BatchFields ReadFields() const;
    // Runs the accepted jobs in slot order; false when one failed.
    bool RunBatch(BatchPlan& plan);
    // Logs a job that has ended, unless it is logged already; a log that refuses the line is
    // told to the operator in a box over parent, once per batch.
    void LogJob(BatchLog& log, const FwJob& job, QWidget* parent);
    // Saves the fields on the way out and says so when they could not be saved.
    void SaveSettingsOnClose();

    QIcon icon_;
    CIniFile settings_;
    DialogServices& services_;
    FwSettings job_settings_;
    std::array<QCheckBox*, kFwSlotCount> checks_{};
    std::array<QLineEdit*, kFwSlotCount> files_{};
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLabel* missing_files_ = nullptr;
};
