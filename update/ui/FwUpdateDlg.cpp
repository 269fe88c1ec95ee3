/*
 * Runs one update job on a worker thread, started by the constructor, and shows its lines,
 * progress and result. The worker's callbacks touch no widget: they store what they bring under a
 * mutex and emit a signal whose queued slot does the display on the GUI thread. post_lock_ guards
 * the end, first-text and progress data, question_lock_ the reboot question, on whose answer the
 * worker blocks. Message texts are fetched from the thread, mostly by the timer. Cancel, an early
 * close and the destructor all end the worker through StopWorker.
 */
#include "update/ui/FwUpdateDlg.h"

#include <QColor>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>

#include "frontend/FileHelpers.h"
#include "frontend/FwFailureReason.h"
#include "tools/PrintableText.h"
#include "tools/strings/StringManager.h"
#include "update/FwImageInfo.h"
#include "update/ui/DesktopTexts.h"
#include "update/ui/DialogServices.h"
#include "update/ui/DialogUnits.h"
#include "update/ui/FwProgressBarText.h"

namespace {

// In dialog units, so a change to one place must respect the others: the list ends at 124, the bar
// fills 127 to 135 and the buttons begin at 137.
constexpr DluRect kDialogSize{0, 0, 316, 159};
constexpr DluRect kOkPlace{97, 138, 53, 15};
constexpr DluRect kListPlace{7, 7, 302, 117};
constexpr DluRect kCancelPlace{165, 137, 53, 15};
// Between the list and the buttons, and left of OK.
constexpr DluRect kProgressPlace{7, 127, 302, 8};
constexpr DluRect kBatchPositionPlace{7, 140, 86, 10};
constexpr double kBytesPerKilobyte = 1000.0;
constexpr int64_t kSecondsPerMinute = 60;

// The job's texts are UTF-8 (what is not is escaped first), whatever the process locale is.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "18.2 kB/s, 0:04 left" while sending; empty before the rate is known.
QString RateText(const FwProgressView& view) {
    if (view.seconds_left < 0) {
        return {};
    }
    // 125 seconds read "2:05"; minutes are not split into hours, so 3700 seconds read "61:40".
    const QString left = QStringLiteral("%1:%2")
                             .arg(view.seconds_left / kSecondsPerMinute)
                             .arg(view.seconds_left % kSecondsPerMinute, 2, 10, QLatin1Char('0'));
    return DesktopText("RATE").arg(view.bytes_per_second / kBytesPerKilobyte, 0, 'f', 1).arg(left);
}

}  // namespace

CFwUpdateDlg::CFwUpdateDlg(FwJob& job, DialogServices& services, const FwSettings& settings, QWidget* parent)
    : QDialog(parent), job_(job), services_(services) {
    thread_.SetSettings(settings);
    CreateControls();
    OnInitDialog();
}

CFwUpdateDlg::~CFwUpdateDlg() {
    // The worker calls back into this object, so it must have ended before the members go.
    StopWorker();
}

void CFwUpdateDlg::CreateControls() {
    const DialogUnits units(font());
    setFixedSize(units.Size(kDialogSize));
    setWindowTitle(QStringLiteral("Dialog"));

    ok_ = new QPushButton(tr("OK"), this);
    ok_->setObjectName(ControlObjectName(kIdOk));
    ok_->setGeometry(units.Rect(kOkPlace));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CFwUpdateDlg::accept);

    list_ = new QListWidget(this);
    list_->setObjectName(ControlObjectName(kIdList));
    list_->setGeometry(units.Rect(kListPlace));
    list_->setUniformItemSizes(true);

    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(ControlObjectName(kIdCancel));
    cancel_->setGeometry(units.Rect(kCancelPlace));
    // A dialog's buttons are auto-default: with the focus on Cancel, Enter would otherwise stop
    // the job.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &CFwUpdateDlg::OnCancelJob);

    progress_bar_ = new FwProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("progress"));
    progress_bar_->setGeometry(units.Rect(kProgressPlace));
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(true);
    progress_bar_->setFormat(QString());

    batch_position_ = new QLabel(this);
    batch_position_->setObjectName(QStringLiteral("batch_position"));
    batch_position_->setGeometry(units.Rect(kBatchPositionPlace));
}

void CFwUpdateDlg::SetBatchPosition(int32_t number, int32_t count) {
    // A count of 0 clears the label.
    batch_position_->setText(count > 0 ? DesktopText("BATCH_POSITION").arg(number).arg(count) : QString());
}

void CFwUpdateDlg::OnInitDialog() {
    // The signals are emitted on the worker thread, while the slots use widgets, which only the
    // GUI thread may touch; hence the queued connections.
    connect(this, &CFwUpdateDlg::ThreadEndPosted, this, &CFwUpdateDlg::ProcessThreadEnd,
            Qt::QueuedConnection);
    connect(this, &CFwUpdateDlg::ProgressPosted, this, &CFwUpdateDlg::ShowProgress, Qt::QueuedConnection);
    connect(this, &CFwUpdateDlg::QuestionPosted, this, &CFwUpdateDlg::AskReboot, Qt::QueuedConnection);
    connect(this, &CFwUpdateDlg::FirstTextPosted, this, &CFwUpdateDlg::ShowFirstLines, Qt::QueuedConnection);
    // Stays disabled until ProcessThreadEnd has seen the job end.
    ok_->setEnabled(false);
    connect(&timer_, &QTimer::timeout, this, &CFwUpdateDlg::OnTimer);
    timer_.start(kTimerPeriodMs);
    thread_.SetObserver(this);
    thread_.SetOperator(this);
    thread_.SetJob(&job_);
    // The record names the image as its slot's field shows it; "./..." lies in the program's folder.
    thread_.SetImageFile(ResolveProgramRelativePath(job_.ImagePath()));
    // Comes after the connections and setters, because the worker may call back from here on and
    // its settings must not change while it runs.
    thread_.Create(FwThread::kThreadName);
    setWindowTitle(
        QStringLiteral("...flashing [%1] %2").arg(FromUtf8(job_.Host()), FromUtf8(GetSlotName(job_.slot))));
}

void CFwUpdateDlg::AddLine(const QString& text) {
    // Makes room for the new line, so the list never exceeds kMaxLines. takeItem hands over
    // ownership, hence the delete.
    while (list_->count() > kMaxLines - 1) {
        delete list_->takeItem(0);
    }
    list_->addItem(text);
    list_->setCurrentRow(list_->count() - 1);
    list_->scrollToItem(list_->currentItem());
}

void CFwUpdateDlg::OnTimer() {
    // Taken under the job's lock, added outside it. A text may carry what a device or a file
    // name holds: one text stays one line.
    for (const std::string& text : thread_.TakeMessages()) {
        AddLine(FromUtf8(PrintableText(text)));
    }
}

void CFwUpdateDlg::ShowFirstLines() {
    // The texts the job wrote until now come at once; later ones follow with the timer.
    OnTimer();
}

void CFwUpdateDlg::OnCancelJob() {
    // Holds the GUI thread until the worker has ended, so the OnTimer call below fetches its last
    // texts and the line about the user comes after them.
    StopWorker();
    OnTimer();
    AddLine(QStringLiteral("cancelled by user"));
}

void CFwUpdateDlg::reject() {
    if (!worker_ended_) {
        StopWorker();
    }
    QDialog::reject();
}

void CFwUpdateDlg::StopWorker() {
    // Must come first: a worker waiting in ConfirmReboot would never end, as the GUI thread, held
    // in Destroy, could not run AskReboot to answer it.
    WithdrawQuestion();
    thread_.Cancel();
    thread_.Destroy();
}

void CFwUpdateDlg::ProcessThreadEnd() {
    {
        const std::lock_guard<std::mutex> guard(post_lock_);
        // The worker sets job_.succeeded, so the result is read only after OnThreadState has
        // recorded the end.
        if (!end_posted_) {
            return;
        }
    }
    // A failed job's last lines (its error lines) are there when OK can be pressed.
    OnTimer();
    // From here on, reject closes the dialog without stopping the worker again.
    worker_ended_ = true;
    emit JobEnded();
    ok_->setEnabled(true);
    cancel_->setEnabled(false);
    if (job_.succeeded != 0) {
        accept();
        return;
    }
    ShowFailure();
}

std::string CFwUpdateDlg::Reason() const {
    return FailureReason(thread_.GetOutcome(), TextLanguage());
}

void CFwUpdateDlg::ShowFailure() {
    // One copy serves both the text and the colour, so they describe the same outcome.
    const FwJobOutcome outcome = thread_.GetOutcome();
    progress_bar_->SetLine(QString::fromStdString(FailureReason(outcome, TextLanguage())));
    // A cancel is the operator's choice, not a fault.
    if (outcome.cause != FwStopCause::kCancelled) {
        QPalette palette = progress_bar_->palette();
        palette.setColor(QPalette::Highlight, QColor(kErrorColour));
        progress_bar_->setPalette(palette);
    }
}

void CFwUpdateDlg::ShowProgress() {
    if (list_->count() == 0) {
        OnTimer();  // the bar never runs ahead of the list's first lines
    }
    FwProgress progress;
    double seconds_uploading = 0;
    {
        const std::lock_guard<std::mutex> guard(post_lock_);
        progress = latest_progress_;
        // Cleared in the same locked step as the copy: a progress that arrives later posts a new
        // signal and is not lost.
        progress_posted_ = false;
        if (upload_started_) {
            seconds_uploading =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - *upload_started_).count();
        }
    }
    const FwImageInfo* info = FindImageInfo(job_.slot);
    const FwProgressView view =
        DescribeProgress(progress, info == nullptr ? 0 : info->imageId, seconds_uploading);
    const QString phase = QString::fromStdString(view.phase);
    // Without a percentage only the text changes; the bar keeps the value it had.
    if (view.percent < 0) {
        progress_bar_->setFormat(phase);
        return;
    }
    progress_bar_->setValue(view.percent);
    const QString rate = RateText(view);
    // QProgressBar replaces "%p" with the value, giving for example "sending data: 42%, 18.2 kB/s,
    // 0:04 left".
    progress_bar_->setFormat(phase + QStringLiteral(": %p%") +
                             (rate.isEmpty() ? QString() : QStringLiteral(", ") + rate));
}

void CFwUpdateDlg::AskReboot() {
    QString question;
    {
        const std::lock_guard<std::mutex> guard(question_lock_);
        // The signal may still be queued when the question is withdrawn; then no box appears.
        if (question_withdrawn_) {
            return;
        }
        // Copied so that the lock is free while the box is open. The box runs an event loop on
        // this thread, and a WithdrawQuestion called from it would otherwise lock the same mutex
        // twice.
        question = QString::fromStdString(question_);
    }
    // No owner window: the box is application modal, the progress window's loop runs on.
    const bool ok = services_.AskOkCancel(nullptr, question);
    {
        const std::lock_guard<std::mutex> guard(question_lock_);
        reboot_answer_ = ok;
    }
    question_answered_.notify_all();
}

void CFwUpdateDlg::WithdrawQuestion() {
    {
        const std::lock_guard<std::mutex> guard(question_lock_);
        // Nothing here resets it, so later questions are answered with false at once.
        question_withdrawn_ = true;
    }
    question_answered_.notify_all();
}

void CFwUpdateDlg::OnThreadState(FwThreadState state) {
    if (state != FwThreadState::kEnd) {
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(post_lock_);
        end_posted_ = true;
    }
    emit ThreadEndPosted();
}

void CFwUpdateDlg::OnMessageAdded() {
    {
        const std::lock_guard<std::mutex> guard(post_lock_);
        // Only the first text is signalled; later ones wait for the timer instead of each costing
        // an event.
        if (first_text_posted_) {
            return;
        }
        first_text_posted_ = true;
    }
    emit FirstTextPosted();
}

void CFwUpdateDlg::OnProgress(const FwProgress& progress) {
    {
        const std::lock_guard<std::mutex> guard(post_lock_);
        // Taken once, on the worker thread, so a busy GUI does not shift the start the rate is
        // measured from.
        if (progress.phase == FwPhase::kUploading && !upload_started_) {
            upload_started_ = std::chrono::steady_clock::now();
        }
        latest_progress_ = progress;
        // A signal still queued will show the newest progress anyway, so many quick chunks lead to
        // one redraw.
        if (progress_posted_) {
            return;
        }
        progress_posted_ = true;
    }
    emit ProgressPosted();
}

bool CFwUpdateDlg::ConfirmReboot(std::string_view question) {
    std::unique_lock<std::mutex> guard(question_lock_);
    if (question_withdrawn_) {
        return false;
    }
    question_ = question;
    // An answer left from an earlier question would end the wait below at once.
    reboot_answer_.reset();
    // Emitting under the lock only queues the call; AskReboot gets the lock once the wait releases
    // it.
    emit QuestionPosted();
    question_answered_.wait(guard, [this] { return reboot_answer_.has_value() || question_withdrawn_; });
    // A question withdrawn before any answer counts as no.
    return reboot_answer_.value_or(false);
}
