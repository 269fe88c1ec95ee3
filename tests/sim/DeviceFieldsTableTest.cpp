// The random device draws exactly the rows the device-fields table marks free: a free row
// without a drawing is a freedom no test meets, a drawing of a row not free is a device the
// protocol does not allow.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/FreedomRows.h"

namespace sim {
namespace {

// The cells of a Markdown table row, trimmed; none for any other line.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    if (line.empty() || line[0] != '|') {
        return cells;
    }
    size_t start = 1;
    for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
        std::string cell = line.substr(start, bar - start);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        start = bar + 1;
    }
    return cells;
}

// Row id -> kind ("fixed" or "free") of every row whose first cell is a backticked id.
std::map<std::string, std::string> TableRows(std::ifstream& doc) {
    std::map<std::string, std::string> rows;
    for (std::string line; std::getline(doc, line);) {
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() >= 3 && cells[0].size() > 2 && cells[0].front() == '`' && cells[0].back() == '`') {
            rows[cells[0].substr(1, cells[0].size() - 2)] = cells[2];
        }
    }
    return rows;
}

TEST(DeviceFieldsTableTest, TheRandomDeviceDrawsEveryFreeRowAndNoOther) {
    std::ifstream doc(ZEL_SOURCE_DIR "/docs/device-fields.md");
    ASSERT_TRUE(doc) << "docs/device-fields.md cannot be read";
    const std::map<std::string, std::string> rows = TableRows(doc);
    ASSERT_FALSE(rows.empty()) << "docs/device-fields.md holds no row with a backticked id";
    std::set<std::string> drawn;
    for (const FreedomRow& row : FreedomRows()) {
        drawn.emplace(row.id);
        const auto found = rows.find(std::string(row.id));
        EXPECT_TRUE(found != rows.end() && found->second == "free")
            << row.id << " (" << row.options << ") is drawn, but the table "
            << (found == rows.end() ? "has no such row" : "marks it " + found->second);
    }
    for (const auto& [id, kind] : rows) {
        EXPECT_TRUE(kind != "free" || drawn.count(id) == 1)
            << id << " is free, but the random device never draws it";
    }
}

}  // namespace
}  // namespace sim
