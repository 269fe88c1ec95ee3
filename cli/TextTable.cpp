/*
 * Lays out rows of cells as aligned text and escapes single CSV fields. AlignedColumns goes over
 * the rows twice, first to find the widths and then to pad; CsvField adds the apostrophe before it
 * decides on quotes.
 */
#include "cli/TextTable.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr size_t kColumnGap = 2;

}  // namespace

std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the longest one sets the number of columns.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        // Written as i + 1 so that an empty row does not wrap below zero. Widths count bytes.
        for (size_t i = 0; i + 1 < row.size(); ++i) {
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
    // For example, =a,b becomes '=a,b and then, for its comma, "'=a,b".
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
