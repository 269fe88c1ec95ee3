/*
 * Decides whether a stream may carry colour and wraps text in the terminal's colour sequences.
 */
#include "cli/output/TerminalColour.h"

#include <unistd.h>

#include <cstdlib>

namespace {

constexpr std::string_view kReset = "\x1b[0m";

std::string_view Sequence(Paint paint) {
    switch (paint) {
        case Paint::kGreen:
            return "\x1b[32m";
        case Paint::kRed:
            return "\x1b[31m";
        case Paint::kYellow:
            return "\x1b[33m";
    }
    return {};
}

}  // namespace

bool ColourWanted(std::FILE* stream) {
    const char* no_colour = std::getenv("NO_COLOR");
    return (no_colour == nullptr || *no_colour == '\0') && isatty(fileno(stream)) == 1;
}

std::string Painted(std::string_view text, Paint paint, bool on) {
    if (!on) {
        return std::string(text);
    }
    // The reset closes each painted piece, so the colour does not run on into text appended after
    // it, such as the serial number in EndLine.
    return std::string(Sequence(paint)) + std::string(text) + std::string(kReset);
}
