#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The size of the terminal a stream writes to; 80 x 24 when it is no terminal.
struct TerminalSize {
    static constexpr int32_t kDefaultColumns = 80;
    static constexpr int32_t kDefaultRows = 24;

    int32_t columns = kDefaultColumns;
    int32_t rows = kDefaultRows;
};

TerminalSize SizeOfTerminal(std::FILE* out);

// The line cut to fit into columns - 1 cells, so the terminal never wraps it (a wrapped line
// would take two rows and the redraw would climb too few). Never cuts a UTF-8 sequence.
std::string FitWidth(const std::string& line, int32_t columns);
