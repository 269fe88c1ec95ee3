#pragma once

#include <string_view>

// The lines of a minisign key or signature file, one at a time: each without its line break
// and without a carriage return before it (files that passed through Windows).
class MinisignLines {
public:
    explicit MinisignLines(std::string_view text) : rest_(text) {}

    // False when no line is left.
    bool Next(std::string_view& line);
    // True when nothing but one final line break is left.
    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// minisign's first line: free text that nothing signs.
bool StartsWithUntrustedComment(std::string_view line);
