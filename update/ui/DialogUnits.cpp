#include "update/ui/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace {

constexpr int kUnitsPerCharX = 4;
constexpr int kUnitsPerCharY = 8;
// The average character width over the alphabet's 52 letters, in whole pixels: twice the
// average (the alphabet's width over 26, truncated), plus one, halved, rounds it to the nearest.
const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetChars = 52;

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    base_x_ = (metrics.horizontalAdvance(QLatin1String(kAlphabet)) / (kAlphabetChars / 2) + 1) / 2;
    base_y_ = metrics.height();
}

QString ControlObjectName(int id) {
    return QStringLiteral("id_%1").arg(id);
}

QRect DialogUnits::Rect(const DluRect& place) const {
    return QRect(X(place.x), Y(place.y), X(place.width), Y(place.height));
}

QSize DialogUnits::Size(const DluRect& place) const {
    return QSize(X(place.width), Y(place.height));
}

int DialogUnits::X(int units) const {
    return units * base_x_ / kUnitsPerCharX;
}

int DialogUnits::Y(int units) const {
    return units * base_y_ / kUnitsPerCharY;
}
