/*
 * Checks the text forms of the inventory and of the fleet plan without any device: CSV fields that
 * a spreadsheet would run, the breaking of long texts into lines, and the width of the plan's
 * table. The entries are built by hand, and most of their fields are left empty.
 */
#include "cli/output/InventoryText.h"

#include "cli/manifest/FleetPlanText.h"
#include "cli/output/TextTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CsvCase {
    std::string serial_no;  // as the device gave it
    std::string field;      // as the CSV holds it
};

TEST(InventoryTextTest, ACsvFieldThatASpreadsheetWouldRunAsAFormulaIsNeutralised) {
    // Only the first character decides: "a=b" stays as it is. For "=1,2" the apostrophe is put in
    // front first, and then the comma makes the whole field quoted.
    const CsvCase cases[] = {
        {"=cmd|'/c calc'!A0", "'=cmd|'/c calc'!A0"},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"=1,2", "\"'=1,2\""},
        {"005.000001", "005.000001"},
        {"a=b", "a=b"},
    };
    for (const CsvCase& c : cases) {
        InventoryEntry entry{{"10.0.0.1", "6666", "--host"}, {}, {}};
        entry.reading.serialNo = c.serial_no;
        const std::string csv = InventoryText({entry}, InventoryStyle::kCsv);
        // The line break before the address and the 0 of the unset device type after the serial
        // number pin the field to its column.
        EXPECT_NE(csv.find("\n10.0.0.1:6666," + c.field + ",0,"), std::string::npos) << c.serial_no << "\n"
                                                                                     << csv;
    }
}

TEST(InventoryTextTest, WrappedWordsBreakBeforeTheEightiethColumn) {
    // The text begins in column 75 and later lines are indented by 2. "a bb" fills the line up to
    // 79; with " ccc" it would reach 83, so that word moves down.
    EXPECT_EQ(WrappedWords("a bb ccc", 75, 2), "a bb\n  ccc");
    // Runs of spaces and line breaks count as one gap, and those at the ends are dropped.
    EXPECT_EQ(WrappedWords("  one\ntwo  ", 0, 0), "one two");
    EXPECT_EQ(WrappedWords("", 5, 5), "");
    // A word longer than a line stands alone rather than being cut.
    EXPECT_EQ(WrappedWords("x " + std::string(90, 'y'), 0, 0), "x\n" + std::string(90, 'y'));
}

// The plan's table fits 80 columns: a reason stands under its row, broken into lines.
TEST(InventoryTextTest, ThePlanTableFitsEightyColumnsWithEachReasonUnderItsRow) {
    PlannedDevice blocked{{{"192.168.100.201", "6666", "--host"}, {}, {}}, {}};
    const std::string reason =
        "the connection to the device could not be made: connection refused by "
        "192.168.100.201:6666 (while reading the device)";
    // Both versions are 0 here, and the table shows them as "-".
    blocked.decision.images.push_back({1, -1, Decision::kUnreachable, 0, 0, reason});
    PlannedDevice updated{{{"192.168.100.202", "6666", "--host"}, {}, {}}, {}};
    updated.decision.images.push_back({1, 0, Decision::kUpdate, 0x01020003, 0x01020004, ""});
    const std::string table = FleetPlanText({blocked, updated}, Manifest(), InventoryStyle::kTable);
    // Each round measures one line, from at up to its line break, which is not counted; 79
    // characters are the most allowed.
    for (size_t at = 0, end = table.find('\n'); end != std::string::npos;
         at = end + 1, end = table.find('\n', at)) {
        EXPECT_LT(end - at, 80u) << table.substr(at, end - at);
    }
    EXPECT_NE(
        table.find("ARM   unreachable  -        -\n    the connection to the device could not be made:"),
        std::string::npos)
        << table;
    // The next device's row follows the reason's last line directly, with no empty line between
    // them.
    EXPECT_NE(table.find("(while reading the device)\n192.168.100.202:6666"), std::string::npos) << table;
}

}  // namespace
