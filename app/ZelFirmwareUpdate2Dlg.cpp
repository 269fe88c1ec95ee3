/*
 * Shows the device address and the image slots, keeps them in the settings file and runs the
 * ticked slots as a batch of modal update jobs. The constructor creates the controls before it
 * loads the settings, because loading writes into them. Start passes a snapshot of the fields to
 * CheckBatch; RunBatch then gives each accepted job its own progress window, logs the result and
 * stops at the first failure. Closing the dialog saves the fields, whether or not a batch has run.
 */
#include "app/ZelFirmwareUpdate2Dlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <string>

#include "app/ApplicationIcon.h"
#include "frontend/FileHelpers.h"
#include "frontend/LogFile.h"
#include "platform/PrivateProfile.h"
#include "uecp/core/UecpPort.h"
#include "update/ui/DesktopTexts.h"
#include "update/ui/DialogServices.h"
#include "update/ui/DialogUnits.h"
#include "update/ui/FwUpdateDlg.h"

namespace {

constexpr const char* kVersion = "V1.01";
constexpr const char* kSectionSettings = "settings";
constexpr const char* kSectionFiles = "files";
constexpr const char* kKeyHost = "ip";
constexpr const char* kKeyPort = "port";
constexpr const char* kDefaultHost = "0.0.0.0";
constexpr int32_t kFirstSlotKey = 1;  // "file1"/"active1" belong to slot 0

// Layout in dialog units: x, y, width, height.
constexpr DluRect kDialogSize{0, 0, 399, 162};
constexpr DluRect kStartPlace{174, 132, 50, 14};
constexpr DluRect kCancelPlace{342, 7, 50, 14};
constexpr DluRect kHostPlace{37, 7, 134, 15};
constexpr DluRect kHostLabelPlace{9, 9, 25, 8};
constexpr DluRect kPortPlace{201, 7, 59, 14};
constexpr DluRect kPortLabelPlace{180, 9, 18, 8};
constexpr DluRect kLogFilePlace{275, 7, 50, 14};
// Between the last slot and Start.
constexpr DluRect kMissingFilesPlace{9, 123, 383, 8};
constexpr QRgb kMissingColour = 0xc62828;
struct SlotPlaces {
    DluRect check;
    DluRect select;
    DluRect file;
};
// Indexed by slot number, so the rows must stay in the order that SlotName uses for the captions.
constexpr std::array<SlotPlaces, kFwSlotCount> kSlotPlaces{{
    {{7, 49, 32, 10}, {42, 47, 50, 14}, {101, 47, 285, 14}},
    {{7, 69, 31, 10}, {41, 67, 50, 14}, {101, 67, 285, 14}},
    {{7, 90, 29, 10}, {42, 87, 50, 14}, {101, 87, 285, 14}},
    {{8, 111, 33, 10}, {43, 108, 50, 14}, {102, 108, 285, 14}},
}};

// Fields, settings and messages are UTF-8 whatever the process locale is; so are file
// names, as Qt reads and writes them (QFile::encodeName).
std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text);
}

QString SlotName(int32_t slot) {
    const std::string_view name = GetSlotName(slot);
    // A string_view need not end in a zero, so its length is passed along.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::string SlotKey(const char* prefix, int32_t slot) {
    return prefix + std::to_string(slot + kFirstSlotKey);
}

// Converts the place to pixels and returns the widget, so that creating and placing fit in one
// expression. Id 0 leaves the object name alone; the labels use it and set names of their own.
template <typename Widget>
Widget* Placed(Widget* widget, const DialogUnits& units, const DluRect& place, int id) {
    widget->setGeometry(units.Rect(place));
    if (id != 0) {
        widget->setObjectName(ControlObjectName(id));
    }
    return widget;
}

}  // namespace

CZelFirmwareUpdate2Dlg::CZelFirmwareUpdate2Dlg(DialogServices& services, QWidget* parent)
    : QDialog(parent), icon_(ApplicationIcon()), services_(services) {
    CreateControls();
    OnInitDialog();
}

void CZelFirmwareUpdate2Dlg::CreateControls() {
    // The units are taken from the font in force now, and the window size is fixed with them;
    // nothing here lays the controls out again if the font changes later.
    const DialogUnits units(font());
    setFixedSize(units.Size(kDialogSize));
    setWindowTitle(QStringLiteral("ZelFirmwareUpdate2"));

    // Created in the order Tab visits them: Start, Cancel, the address, Log-File, then each slot.
    auto* start = Placed(new QPushButton(tr("Start"), this), units, kStartPlace, kIdStart);
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this, &CZelFirmwareUpdate2Dlg::OnStart);
    auto* cancel = Placed(new QPushButton(tr("Cancel"), this), units, kCancelPlace, kIdCancel);
    connect(cancel, &QPushButton::clicked, this, &CZelFirmwareUpdate2Dlg::reject);
    host_ = Placed(new QLineEdit(this), units, kHostPlace, kIdHost);
    auto* host_label = Placed(new QLabel(tr("Host/IP"), this), units, kHostLabelPlace, 0);
    host_label->setObjectName(QStringLiteral("label_host"));
    host_label->setBuddy(host_);
    port_ = Placed(new QLineEdit(this), units, kPortPlace, kIdPort);
    auto* port_label = Placed(new QLabel(tr("Port"), this), units, kPortLabelPlace, 0);
    port_label->setObjectName(QStringLiteral("label_port"));
    port_label->setBuddy(port_);
    // Digits only; what they spell is still checked at Start.
    port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port_));
    auto* log_file = Placed(new QPushButton(tr("Log-File"), this), units, kLogFilePlace, kIdLogFile);
    connect(log_file, &QPushButton::clicked, this, &CZelFirmwareUpdate2Dlg::OnLogFile);

    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        const SlotPlaces& places = kSlotPlaces[static_cast<size_t>(slot)];
        // Slot 2 gets 1000 + 3 * 2 = 1006 for its check box, 1007 for its button and 1008 for its
        // file field.
        const int first_id = kIdFirstCheck + kIdsPerSlot * slot;
        const QString name = SlotName(slot);
        checks_[static_cast<size_t>(slot)] = Placed(new QCheckBox(name, this), units, places.check, first_id);
        QPushButton* select =
            Placed(new QPushButton(tr("Select File"), this), units, places.select, first_id + 1);
        // The slot is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        connect(select, &QPushButton::clicked, this, [this, slot] { OnSelectFile(slot); });
        QLineEdit* file = Placed(new QLineEdit(this), units, places.file, first_id + 2);
        file->setReadOnly(true);
        files_[static_cast<size_t>(slot)] = file;
        // MarkMissingFiles walks every slot and the summary label, whose pointers are still null
        // at this point. No text or tick may therefore change inside this loop; the first changes
        // come from LoadSettings, when all controls exist.
        connect(file, &QLineEdit::textChanged, this, &CZelFirmwareUpdate2Dlg::MarkMissingFiles);
        connect(checks_[static_cast<size_t>(slot)], &QCheckBox::toggled, this,
                &CZelFirmwareUpdate2Dlg::MarkMissingFiles);
    }
    missing_files_ = Placed(new QLabel(this), units, kMissingFilesPlace, 0);
    missing_files_->setObjectName(QStringLiteral("missing_files"));
    QPalette palette = missing_files_->palette();
    palette.setColor(QPalette::WindowText, QColor(kMissingColour));
    missing_files_->setPalette(palette);
}

void CZelFirmwareUpdate2Dlg::OnInitDialog() {
    setWindowTitle(QStringLiteral("QDM05 Firmware Update %1").arg(QLatin1String(kVersion)));
    setWindowIcon(icon_);
    LoadSettings();
    // Start was created first and would come first in the Tab order, so the address has to be
    // given the focus explicitly.
    host_->setFocus();
}

void CZelFirmwareUpdate2Dlg::LoadSettings() {
    host_->setText(FromUtf8(settings_.GetString(kSectionSettings, kKeyHost, kDefaultHost)));
    // setText is not held to the field's validator: a stored port with letters in it appears as it
    // stands and is left to the check at Start.
    port_->setText(
        FromUtf8(settings_.GetString(kSectionSettings, kKeyPort, std::to_string(Uecp::kDefaultTcpPort))));
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        const std::string file = settings_.GetString(kSectionFiles, SlotKey("file", slot), "");
        // The same conversion as in OnSelectFile, so the field holds one form of path however it
        // was filled. Users of the path in this dialog resolve it again before they touch the
        // file.
        files_[static_cast<size_t>(slot)]->setText(FromUtf8(MakeRelativePath(file)));
        const int32_t active = settings_.GetInt(kSectionFiles, SlotKey("active", slot), 0);
        // Any number but 0 ticks the box; a stored 5 is therefore written back as 1.
        checks_[static_cast<size_t>(slot)]->setChecked(active != 0);
    }
}

platform::FileWriteResult CZelFirmwareUpdate2Dlg::SaveSettings() {
    const std::string& file_name = settings_.GetFileName();
    platform::FileWriteResult first_failure;
    const auto write = [&](const char* section, const std::string& key, const std::string& value) {
        platform::FileWriteResult result =
            platform::WritePrivateProfileString(section, key, value, file_name);
        // Keeps only the first failure, which relies on a default FileWriteResult counting as
        // written. The remaining values are still written after a failure, but their reasons are
        // dropped.
        if (!result.written && first_failure.written) {
            first_failure = std::move(result);
        }
    };
    write(kSectionSettings, kKeyHost, Utf8(host_->text()));
    write(kSectionSettings, kKeyPort, Utf8(port_->text()));
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        write(kSectionFiles, SlotKey("file", slot), Utf8(files_[static_cast<size_t>(slot)]->text()));
        write(kSectionFiles, SlotKey("active", slot),
              CIniFile::FormatInt(checks_[static_cast<size_t>(slot)]->isChecked() ? 1 : 0));
    }
    return first_failure;
}

QString CZelFirmwareUpdate2Dlg::SlotFileFilter(int32_t slot) {
    const QString word = SlotName(slot).toLower();
    QString pattern = QStringLiteral("*");
    // The word "arm" turns into *[Aa][Rr][Mm]*, so the match ignores case even where the file
    // dialog compares names case-sensitively.
    for (const QChar letter : word) {
        pattern += QLatin1Char('[') + letter.toUpper() + letter.toLower() + QLatin1Char(']');
    }
    pattern += QLatin1Char('*');
    return QStringLiteral("*%1* (%2)").arg(word, pattern);
}

QString CZelFirmwareUpdate2Dlg::SlotFileFilters(int32_t slot) {
    // Two semicolons are Qt's separator between the filters of a file dialog.
    return SlotFileFilter(slot) + QStringLiteral(";;") + DesktopText("ALL_FILES") + QStringLiteral(" (*)");
}

QString CZelFirmwareUpdate2Dlg::SlotChooserTitle(int32_t slot) {
    return DesktopText("CHOOSE_IMAGE").arg(SlotName(slot));
}

// Works out all slots afresh on each call, not just the one that changed, because the summary line
// needs every missing name. It keeps no state between calls and may be run at any time once the
// controls exist.
void CZelFirmwareUpdate2Dlg::MarkMissingFiles() {
    QStringList missing;
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        QLineEdit* field = files_[static_cast<size_t>(slot)];
        const bool marked = checks_[static_cast<size_t>(slot)]->isChecked() &&
                            !FileExists(ResolveProgramRelativePath(Utf8(field->text())));
        // Starting from the dialog's own palette takes the red of an earlier pass off a field that
        // is no longer marked.
        QPalette palette = this->palette();
        if (marked) {
            palette.setColor(QPalette::Text, QColor(kMissingColour));
            missing << SlotName(slot);
        }
        field->setPalette(palette);
        field->setToolTip(marked ? DesktopText("FILE_MISSING") : QString());
    }
    missing_files_->setText(missing.isEmpty() ? QString()
                                              : DesktopText("FILES_MISSING").arg(missing.join(", ")));
}

void CZelFirmwareUpdate2Dlg::changeEvent(QEvent* event) {
    // A file may have come or gone while another window was in front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        MarkMissingFiles();
    }
    // The base class gets every change event, including the activation handled above.
    QDialog::changeEvent(event);
}

void CZelFirmwareUpdate2Dlg::OnSelectFile(int32_t slot) {
    QLineEdit* field = files_[static_cast<size_t>(slot)];
    // The field may hold a relative path, so it is resolved for the chooser to start from the
    // present file.
    const QString initial = FromUtf8(ResolveProgramRelativePath(Utf8(field->text())));
    const std::optional<QString> chosen =
        services_.ChooseFile(this, SlotChooserTitle(slot), initial, SlotFileFilters(slot));
    if (chosen) {
        // The new text fires textChanged, which refreshes the missing-file marks. Without a choice
        // the field keeps its old text.
        field->setText(FromUtf8(MakeRelativePath(Utf8(*chosen))));
    }
}

void CZelFirmwareUpdate2Dlg::OnLogFile() {
    const QString log = FromUtf8(GetLogFileName());
    if (!QFile::exists(log)) {
        services_.ShowMessage(this,
                              tr("There is no log file yet. The first update writes it to\n%1").arg(log),
                              DialogServices::MessageKind::kInformation);
    } else if (!services_.OpenDocument(log)) {
        services_.ShowMessage(this, tr("No program could open the log file\n%1").arg(log),
                              DialogServices::MessageKind::kWarning);
    }
}

BatchFields CZelFirmwareUpdate2Dlg::ReadFields() const {
    BatchFields fields;
    for (size_t slot = 0; slot < fields.files.size(); ++slot) {
        fields.ticked[slot] = checks_[slot]->isChecked();
        fields.files[slot] = Utf8(files_[slot]->text());
    }
    fields.host = Utf8(host_->text());
    fields.port = Utf8(port_->text());
    return fields;
}

void CZelFirmwareUpdate2Dlg::OnStart() {
    BatchPlan plan = CheckBatch(ReadFields());
    if (!plan.refusal.empty()) {
        services_.ShowMessage(this, FromUtf8(plan.refusal), DialogServices::MessageKind::kWarning);
        return;
    }
    // An accepted plan without jobs ends quietly, so no summary is shown for a batch of none.
    if (plan.count == 0) {
        return;
    }
    // After a failure RunBatch has already shown its own message, so only a complete batch is
    // summed up here.
    if (RunBatch(plan)) {
        services_.ShowMessage(this, FromUtf8(BatchSummaryText(plan.count)),
                              DialogServices::MessageKind::kInformation);
    }
}

bool CZelFirmwareUpdate2Dlg::RunBatch(BatchPlan& plan) {
    BatchLog log(GetLogFileName());
    int32_t number = 0;
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        FwJob& job = plan.jobs[static_cast<size_t>(slot)];
        // An entry takes part only when its slot field equals its index. Others are skipped
        // without using up a position number.
        if (job.slot != slot) {
            continue;
        }
        // Has to be set before the progress window is given the job. With plan.lastSlot at 2, the
        // job of slot 0 gets 0 and that of slot 2 gets 1.
        job.isLastSlot = slot == plan.lastSlot ? 1 : 0;
        std::string reason;
        {
            // A fresh window, worker and connection for every job. The line is written when
            // the worker ends, not when the operator has read a failure's list; the window
            // has stopped its worker when exec returns, so the record is final then too.
            CFwUpdateDlg progress(job, services_, job_settings_, this);
            // Counts jobs, not slots: with slots 0 and 3 planned, the positions are 1 and 2.
            progress.SetBatchPosition(++number, plan.count);
            // The lambda refers to locals, which is sound because the connection ends with
            // progress at the close of this block, while log and job live on. A message about the
            // log goes over the progress window, as that is the modal one at this moment.
            connect(&progress, &CFwUpdateDlg::JobEnded, this, [&] { LogJob(log, job, &progress); });
            progress.exec();
            // Copied out because the window is destroyed at the end of this block, while the
            // failure message below still needs the text.
            reason = progress.Reason();
        }
        // Closed while the job ran: the line follows now.
        LogJob(log, job, this);
        if (job.succeeded == 0) {
            services_.ShowMessage(this, FromUtf8(JobFailureText(job, reason)),
                                  DialogServices::MessageKind::kWarning);
            // The slots after a failed one are not started, and their jobs get no log line.
            return false;
        }
    }
    return true;
}

void CZelFirmwareUpdate2Dlg::LogJob(BatchLog& log, const FwJob& job, QWidget* parent) {
    if (const std::optional<std::string> failure = log.WriteJobLine(job)) {
        services_.ShowMessage(parent, FromUtf8(*failure), DialogServices::MessageKind::kWarning);
    }
}

// A failed save is only reported; the dialog closes all the same and the changes are lost. The
// message comes before the base class hides the window, so it still has a visible parent.
void CZelFirmwareUpdate2Dlg::SaveSettingsOnClose() {
    const platform::FileWriteResult saved = SaveSettings();
    if (!saved.written) {
        services_.ShowMessage(this, FromUtf8(CIniFile::NotSavedText(settings_.GetFileName(), saved.reason)),
                              DialogServices::MessageKind::kWarning);
    }
}

void CZelFirmwareUpdate2Dlg::accept() {
    SaveSettingsOnClose();
    QDialog::accept();
}

// QDialog routes Escape and the close box here too, so one override covers them together with
// Cancel.
void CZelFirmwareUpdate2Dlg::reject() {
    SaveSettingsOnClose();
    QDialog::reject();
}
