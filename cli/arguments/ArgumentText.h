#pragma once

#include <QString>

#include <string>

// Command-line arguments are bytes; a file name need not be UTF-8 (arm\xe4.bin from a Latin-1
// system). ArgumentText reads the bytes as UTF-8 and keeps every byte that is not part of a
// valid sequence as a lone surrogate U+DC80 + byte; RawText gives the bytes back, so such a
// name is opened as given.
QString ArgumentText(const std::string& bytes);
std::string RawText(const QString& text);
