/*
 * Asks the terminal for its size and cuts lines to fit it.
 */
#include "cli/output/TerminalSize.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;

}  // namespace

TerminalSize SizeOfTerminal(std::FILE* out) {
    TerminalSize size;
    winsize window{};
    // A terminal may report 0 columns or rows; the defaults then stay for both.
    if (ioctl(fileno(out), TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
    }
    return size;
}

std::string FitWidth(const std::string& line, int32_t columns) {
    const size_t cells = columns > 1 ? static_cast<size_t>(columns - 1) : 1;
    // Counts one cell per character: the live lines are ASCII but for a device's text.
    size_t characters = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte & kContinuationMask) == kContinuationBits) {
            continue;
        }
        // Stops at the first byte of the character after the last that fits: for 80 columns, where
        // the 80th begins. Continuation bytes were skipped above, so the cut falls between
        // characters.
        if (characters++ == cells) {
            return line.substr(0, i);
        }
    }
    return line;
}
