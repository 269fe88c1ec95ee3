/*
 * Paints a chip with an arrow on a 64-unit square and scales that square to the wanted pixel size,
 * once for each size the icon holds.
 */
#include "app/ApplicationIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QPixmap DrawApplicationIcon(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, and the shapes leave the corners uncovered.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);

    // The chip with its pins.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x9a, 0xa5, 0xb1));
    for (int pin = 0; pin < 4; ++pin) {
        // Gives 18, 26, 34 and 42; with pins 4 wide a row spans 18 to 46, centred on 32.
        const int offset = 18 + pin * 8;
        painter.drawRect(offset, 6, 4, 6);
        painter.drawRect(offset, 52, 4, 6);
        painter.drawRect(6, offset, 6, 4);
        painter.drawRect(52, offset, 6, 4);
    }
    painter.setBrush(QColor(0x1f, 0x3b, 0x5c));
    painter.drawRoundedRect(QRectF(11, 11, 42, 42), 5, 5);

    // The arrow going in.
    QPainterPath arrow;
    arrow.moveTo(28, 18);
    arrow.lineTo(36, 18);
    arrow.lineTo(36, 31);
    arrow.lineTo(43, 31);
    arrow.lineTo(32, 45);
    arrow.lineTo(21, 31);
    arrow.lineTo(28, 31);
    arrow.closeSubpath();
    painter.setBrush(QColor(0x4c, 0xc3, 0x5a));
    painter.drawPath(arrow);
    return pixmap;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(DrawApplicationIcon(size));
    }
    return icon;
}
