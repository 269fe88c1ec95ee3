#pragma once

#include <QIcon>
#include <QPixmap>

// The tool's icon: a device chip with an arrow into it, drawn at the sizes a window
// manager asks for.
QIcon ApplicationIcon();

// The same drawing at one size (the icon files of the desktop entry are made from it).
QPixmap DrawApplicationIcon(int size);
