#pragma once

#include <QRect>
#include <QSize>

class QFont;

// Turns the dialog units of the window layouts into pixels the way the Windows dialog
// manager does: a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height. So the layouts keep their arrangement in any font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    int X(int units) const;
    int Y(int units) const;

    int base_x_;  // pixels per four horizontal units
    int base_y_;  // pixels per eight vertical units
};
