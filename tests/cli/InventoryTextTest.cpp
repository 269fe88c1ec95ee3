#include "cli/InventoryText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CsvCase {
    std::string serial_no;  // as the device gave it
    std::string field;      // as the CSV holds it
};

TEST(InventoryTextTest, ACsvFieldThatASpreadsheetWouldRunAsAFormulaIsNeutralised) {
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
        EXPECT_NE(csv.find("\n10.0.0.1:6666," + c.field + ",0,"), std::string::npos) << c.serial_no << "\n"
                                                                                     << csv;
    }
}

}  // namespace
