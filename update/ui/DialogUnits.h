#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QFont;

// A control's place (or a dialog's size) in dialog units.
struct DluRect {
    int x;
    int y;
    int width;
    int height;
};

// Object name of the control with a dialog id, so tests find it: "id_<id>".
QString ControlObjectName(int id);

// Turns the dialog units of the window layouts into pixels: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height. So the layouts
// keep their arrangement in any font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    QRect Rect(const DluRect& place) const;
    QSize Size(const DluRect& place) const;

private:
    int X(int units) const;
    int Y(int units) const;

    int base_x_;  // pixels per four horizontal units
    int base_y_;  // pixels per eight vertical units
};
