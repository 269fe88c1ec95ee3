#pragma once

#include <QColor>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "update/FwJob.h"
#include "update/FwObserver.h"
#include "update/FwOperator.h"
#include "update/FwSettings.h"
#include "update/FwThread.h"
#include "update/ui/FwProgressBar.h"

class DialogServices;
class QLabel;
class QListWidget;
class QPushButton;

// The modal window that runs one update job: starts the job's worker, moves its texts into
// the list once a second (the first ones at once), lets the operator cancel, and closes by itself when the
// job succeeded. After a failure it stays open until OK, so the texts can be read, with the reason on the
// progress bar's line.
//
// The worker reaches the window only by posting (the observer calls) and through the reboot
// question, which it waits for; the window never waits for the worker while that question
// is open, and withdraws an unanswered question before it waits for the worker to end.
class CFwUpdateDlg : public QDialog, private FwObserver, private FwOperator {
    Q_OBJECT

public:
    // Control ids; each control's object name is "id_<id>".
    static constexpr int kIdOk = 1;
    static constexpr int kIdList = 1012;
    static constexpr int kIdCancel = 1013;
    // The list keeps at most this many lines.
    static constexpr int kMaxLines = 1025;
    static constexpr int kTimerPeriodMs = 1000;
    // The progress bar's colour once the job has failed (a cancel keeps the usual one).
    static constexpr QRgb kErrorColour = 0xc62828;

    // job and services must outlive the window; the worker starts at once.
    CFwUpdateDlg(FwJob& job, DialogServices& services, const FwSettings& settings, QWidget* parent = nullptr);
    // Stops a worker that still runs before anything else goes.
    ~CFwUpdateDlg() override;

    // Shows "image number of count" under the list; nothing while count is 0.
    void SetBatchPosition(int32_t number, int32_t count);

    // Appends a line, dropping the oldest beyond kMaxLines, and selects it.
    void AddLine(const QString& text);
    // Moves every text the job has produced into the list.
    void OnTimer();
    // The Cancel button: stops the job, waits for its end, then says so in the list.
    void OnCancelJob();

    // Escape and the close box: a job still running is cancelled and waited for first.
    void reject() override;

    // Why the job did not succeed, in the texts' language; empty when it succeeded. Final
    // once JobEnded was emitted.
    std::string Reason() const;

signals:
    // On the GUI thread, once, when the worker has ended and the job record is final; before
    // OK is enabled and before a successful job closes the window.
    void JobEnded();

    // Emitted on the worker thread and delivered queued on the GUI thread. They carry
    // nothing: what they announce waits under the locks below, so every hand-over between
    // the threads is one the code itself orders.
    void ThreadEndPosted();
    void ProgressPosted();
    void QuestionPosted();
    void FirstTextPosted();

private:
    void CreateControls();
    void OnInitDialog();
    // The worker's notifications, on the GUI thread.
    void ProcessThreadEnd();
    void ShowProgress();
    void ShowFirstLines();
    // A job that did not succeed: its reason on the bar's line, in the texts' language.
    void ShowFailure();
    void AskReboot();
    // Answers an open or coming reboot question with Cancel, so the worker can end.
    void WithdrawQuestion();
    void StopWorker();

    // FwObserver and FwOperator, called on the worker thread.
    void OnThreadState(FwThreadState state) override;
    void OnMessageAdded() override;
    void OnProgress(const FwProgress& progress) override;
    bool ConfirmReboot(std::string_view question) override;

    FwJob& job_;
    DialogServices& services_;
    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    FwProgressBar* progress_bar_ = nullptr;
    QLabel* batch_position_ = nullptr;
    QTimer timer_;
    bool worker_ended_ = false;  // GUI thread only

    // Guards the five below. The worker also takes it after the job's last write to the
    // record, so the record is complete for the GUI thread once it has seen end_posted_.
    std::mutex post_lock_;
    bool end_posted_ = false;
    FwProgress latest_progress_;
    std::optional<std::chrono::steady_clock::time_point> upload_started_;  // for the rate
    bool progress_posted_ = false;    // one queued update at a time, however fast chunks go
    bool first_text_posted_ = false;  // the list's first lines do not wait for the timer

    std::mutex question_lock_;  // guards the three below
    std::condition_variable question_answered_;
    std::string question_;
    std::optional<bool> reboot_answer_;
    bool question_withdrawn_ = false;

    FwThread thread_;  // last, so it is stopped before the members it reports to go
};
