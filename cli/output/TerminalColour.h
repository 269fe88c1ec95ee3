#pragma once

#include <cstdio>
#include <string>
#include <string_view>

enum class Paint { kGreen, kRed, kYellow };

// Whether text for this stream may carry colour: only a terminal shows it, and NO_COLOR
// (set and not empty, as no-color.org asks) turns it off. Files, pipes and --json never get
// the escape sequences.
bool ColourWanted(std::FILE* stream);

// The text between the paint's escape sequence and the reset; the text itself when off.
std::string Painted(std::string_view text, Paint paint, bool on);
