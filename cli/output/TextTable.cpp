/*
 * Lays out plain text as aligned columns, CSV fields and wrapped paragraphs. The functions are
 * independent of each other and measure in bytes, so a character of several bytes counts as more
 * than one column.
 */
#include "cli/output/TextTable.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr size_t kColumnGap = 2;

}  // namespace

std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the widths grow to the longest one.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            // In a column whose widest cell is 5 long, "ARM" gets 2 + 2 spaces.
            line += row[i] + std::string(widths[i] - row[i].size() + kColumnGap, ' ');
        }
        line += row.empty() ? std::string() : row.back();
        // An empty last cell leaves no padding behind.
        text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return text;
}

std::string CsvField(const std::string& given) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    // Done before the quoting, so the apostrophe lands inside the quotes: =1,2 becomes "'=1,2".
    const std::string text =
        !given.empty() && kFormulaStarts.find(given.front()) != std::string_view::npos ? "'" + given : given;
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string WrappedWords(std::string_view text, size_t column, size_t indent) {
    constexpr size_t kWidth = 79;
    constexpr std::string_view kSpaces = " \n";
    std::string out;
    bool line_empty = true;  // no word on the current line yet
    for (size_t at = text.find_first_not_of(kSpaces); at != std::string_view::npos;
         at = text.find_first_not_of(kSpaces, at)) {
        const size_t end = std::min(text.find_first_of(kSpaces, at), text.size());
        // The 1 is the space before the word: at column 70 a word of 8 still fits (79), one of 9
        // moves on. A word longer than a whole line is not split.
        if (!line_empty && column + 1 + (end - at) > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += text.substr(at, end - at);
        column += end - at;
        line_empty = false;
        at = end;
    }
    return out;
}
