#include "update/ui/FwProgressBar.h"

#include <QFontMetrics>

namespace {

// Room the style keeps on either side of the text.
constexpr int kTextMarginPx = 8;

}  // namespace

void FwProgressBar::SetLine(const QString& line) {
    line_ = line;
    setToolTip(line);
    update();
}

QString FwProgressBar::text() const {
    if (line_.isNull()) {
        return QProgressBar::text();
    }
    return fontMetrics().elidedText(line_, Qt::ElideRight, width() - 2 * kTextMarginPx);
}
