#pragma once

#include <QProgressBar>
#include <QString>

// The bar under the progress list: the phase and its percentage while the job runs (through
// the format, "%p" for the percentage); once the job has failed, a line of plain text (the
// reason) that is never read as a format, so "25%" stays "25%", shortened with "..." to the
// bar's width (its tooltip holds it whole).
class FwProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

    void SetLine(const QString& line);
    // The line as shown, or the format's text before SetLine.
    QString text() const override;

private:
    QString line_;
};
