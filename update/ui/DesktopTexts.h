#pragma once

#include <QString>

#include <string_view>

// The desktop tool's own texts beside the fixed ones (rates, the batch position, marks and
// dialog titles), in the language of the texts: German for "de", else English. "%1", "%2"
// mark where QString::arg puts values.
QString DesktopText(std::string_view key);
// The same for a language given.
QString DesktopText(std::string_view key, std::string_view language);
