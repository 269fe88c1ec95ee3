#pragma once

#include <QIcon>

// The tool's icon: a device chip with an arrow into it, drawn at the sizes a window
// manager asks for.
QIcon ApplicationIcon();
