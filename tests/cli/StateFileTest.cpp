#include "cli/StateFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/MorningReport.h"
#include "tests/support/TempFolder.h"
#include "update/FwImageInfo.h"

namespace {

constexpr const char* kDevice = "10.0.0.1:6666";
constexpr int32_t kArmSlot = 1;
constexpr int32_t kDspSlot = 2;

PlannedImage Image(int32_t slot, const std::string& sha256) {
    return PlannedImage{slot, "image.bin", std::make_shared<const std::vector<uint8_t>>(1, 0), sha256};
}

StateRecord Record(const std::string& slot, const std::string& sha256, const std::string& outcome) {
    return StateRecord{kDevice, "005.000001", slot, sha256, outcome, "2026-12-15T10:00:00.000Z"};
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct SkipCase {
    const char* what;
    std::vector<StateRecord> records;
    bool skipped;
};

TEST(StateFileTest, ADeviceIsSkippedOnlyWhenItsLastResultForEveryImageIsOkWithTheSameImage) {
    const std::vector<PlannedImage> images = {Image(kArmSlot, "aa"), Image(kDspSlot, "dd")};
    const SkipCase cases[] = {
        {"both images done", {Record("ARM", "aa", "OK"), Record("DSP", "dd", "OK")}, true},
        {"no record", {}, false},
        {"one image missing", {Record("ARM", "aa", "OK")}, false},
        {"another image was sent", {Record("ARM", "aa", "OK"), Record("DSP", "ee", "OK")}, false},
        {"failed", {Record("ARM", "aa", "OK"), Record("DSP", "dd", "FAILED")}, false},
        {"cancelled", {Record("ARM", "aa", "OK"), Record("DSP", "dd", "cancelled")}, false},
        {"left while flashing", {Record("ARM", "aa", "OK"), Record("DSP", "dd", "unknown")}, false},
        {"failed after an earlier success",
         {Record("ARM", "aa", "OK"), Record("DSP", "dd", "OK"), Record("DSP", "dd", "FAILED")},
         false},
        {"succeeded after an earlier failure",
         {Record("ARM", "aa", "OK"), Record("DSP", "dd", "FAILED"), Record("DSP", "dd", "OK")},
         true},
    };
    for (const SkipCase& skip : cases) {
        EXPECT_EQ(AlreadyUpdated(skip.records, kDevice, images), skip.skipped) << skip.what;
        EXPECT_FALSE(AlreadyUpdated(skip.records, "10.0.0.2:6666", images)) << skip.what;
    }
}

TEST(StateFileTest, ALineTornByACrashIsSkippedAndTheNextRecordStartsOnALineOfItsOwn) {
    testsupport::TempFolder folder;
    const std::filesystem::path path = folder.Path() / "fleet.state";
    const std::string whole = StateLine(Record("ARM", "aa", "OK"));
    const std::string torn = StateLine(Record("DSP", "dd", "OK")).substr(0, 40);
    std::ofstream(path, std::ios::binary) << whole << "\n" << torn;
    {
        StateFile state;
        ASSERT_EQ(state.Open(path.string()), "");
        ASSERT_EQ(state.Records().size(), 1u);
        EXPECT_EQ(state.Records()[0].sha256, "aa");
        EXPECT_EQ(state.Append(Record("DSP", "dd", "FAILED")), "");
    }
    EXPECT_EQ(ReadAll(path), whole + "\n" + torn + "\n" + StateLine(Record("DSP", "dd", "FAILED")) + "\n");
    StateFile again;
    ASSERT_EQ(again.Open(path.string()), "");
    ASSERT_EQ(again.Records().size(), 2u);
    EXPECT_EQ(again.Records()[1].outcome, "FAILED");
    EXPECT_EQ(again.Records()[1].time, "2026-12-15T10:00:00.000Z");
}

TEST(StateFileTest, AFileThatCannotBeOpenedIsRefusedWithTheReason) {
    testsupport::TempFolder folder;
    StateFile state;
    EXPECT_EQ(state.Open((folder.Path() / "missing" / "fleet.state").string()),
              "--state: cannot open \"" + (folder.Path() / "missing" / "fleet.state").string() +
                  "\": No such file or directory");
}

TEST(MorningReportTest, CountsEveryOutcomeAndListsEveryFailureWithItsReason) {
    RunReport report;
    report.results = {{"h:1", "1", DeviceOutcome::kOk, "ARM", "", 12, RebootState::kPending},
                      {"h:2", "2", DeviceOutcome::kFailed, "ARM", "the device reported error -11", 3},
                      {"h:3", "", DeviceOutcome::kUnknown, "ARM", "interrupted | unknown", 4},
                      {"h:4", "", DeviceOutcome::kCancelled, "ARM", "cancelled by the operator", 1},
                      {"h:5", "5", DeviceOutcome::kSkipped, "ARM", "already updated", 0},
                      {"h:6", "", DeviceOutcome::kNotRun, "", "not started: canary h:2 failed", 0}};
    report.seconds = 3725;
    report.stopReason = "canary h:2 failed";
    EXPECT_EQ(MorningText(report),
              "devices: 1 updated, 1 failed, 1 unknown, 1 cancelled, 1 skipped (already updated), 1 not "
              "started, of 6 device(s)\n"
              "took 1:02:05; per device 0:01 shortest, 0:04 median, 0:12 longest\n"
              "stopped: canary h:2 failed\n");
    const std::string markdown = MorningMarkdown(report);
    EXPECT_NE(markdown.find("| 1 | 1 | 1 | 1 | 1 | 1 |"), std::string::npos) << markdown;
    EXPECT_NE(markdown.find("| h:2 | 2 | FAILED | ARM | the device reported error -11 |"), std::string::npos)
        << markdown;
    // A bar in a reason stays inside its cell.
    EXPECT_NE(markdown.find("| h:3 | - | unknown | ARM | interrupted \\| unknown |"), std::string::npos)
        << markdown;
    EXPECT_NE(markdown.find("| h:1 | 1 | OK, reboot pending | ARM | 0:12 | - |"), std::string::npos)
        << markdown;
}

}  // namespace
