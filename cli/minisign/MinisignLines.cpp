/*
 * Splits a text into lines by shrinking a view of what is left. The views handed out point into
 * the caller's text, which has to outlive them.
 */
#include "cli/minisign/MinisignLines.h"

bool MinisignLines::Next(std::string_view& line) {
    if (rest_.empty()) {
        return false;
    }
    const size_t end = rest_.find('\n');
    // Without a line break end is npos and substr takes the whole rest. "a\n" gives one line,
    // while "a\n\n" gives a second, empty one, so AtEnd is false after the first.
    line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

bool StartsWithUntrustedComment(std::string_view line) {
    return line.substr(0, std::string_view("untrusted comment: ").size()) == "untrusted comment: ";
}
