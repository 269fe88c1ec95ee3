/*
 * Covers the two kinds of records a run leaves: the state file, which lets a later run skip
 * devices that are done, and the report of a run as plain text and as Markdown. State records
 * become lines through StateLine and Append and come back through Open or ReadStateRecords, and
 * AlreadyUpdated judges a device by their order. Job records come first and a record without a
 * slot closes the device's run. The report tests fill a RunReport in memory and compare the
 * rendered text.
 */
#include "cli/records/StateFile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/output/MorningReport.h"
#include "tests/support/TempFolder.h"
#include "update/FwImageInfo.h"

namespace {

constexpr const char* kDevice = "10.0.0.1:6666";
constexpr int32_t kArmSlot = 1;
constexpr int32_t kDspSlot = 2;

// The data is a single byte; the tests here tell images apart by slot and hash alone.
PlannedImage Image(int32_t slot, const std::string& sha256) {
    return PlannedImage{slot, "image.bin", std::make_shared<const std::vector<uint8_t>>(1, 0), sha256};
}

constexpr const char* kSerialNo = "005.000001";

StateRecord Record(const std::string& slot, const std::string& sha256, const std::string& outcome) {
    return StateRecord{kDevice, kSerialNo, slot, sha256, outcome, "2026-12-15T10:00:00.000Z"};
}

// How a device's whole run ended, with its verify ("" when none was asked).
StateRecord RunEnd(const std::string& outcome, const std::string& verify = "") {
    // The empty slot and hash are what mark this as the end of a run rather than the job of one
    // image.
    return StateRecord{kDevice, kSerialNo, "", "", outcome, "2026-12-15T10:00:01.000Z", verify};
}

// The same records under another serial number (another device at the same address).
std::vector<StateRecord> OfSerial(std::vector<StateRecord> records, const std::string& serial_no) {
    for (StateRecord& record : records) {
        record.serialNo = serial_no;
    }
    return records;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The records are in the order they were written, which matters: a later record overrides what an
// earlier one said.
struct SkipCase {
    const char* what;
    std::vector<StateRecord> records;
    bool skipped;
    bool verify = false;  // the run asks for --verify
};

// To be skipped, a device needs an OK record with the planned hash for every image, and after them
// a run end that is OK. Images may come from different runs: in "succeeded after an earlier
// failure" ARM went in during the failed run and DSP in the next. A job after the last end undoes
// the skip, since that run was left open. When a verify is asked for, the end must also carry one
// that passed or was interrupted.
TEST(StateFileTest, ADeviceIsSkippedOnlyWhenItsLastRunSucceededAsAWholeWithTheSameImages) {
    const std::vector<PlannedImage> images = {Image(kArmSlot, "aa"), Image(kDspSlot, "dd")};
    const StateRecord arm = Record("ARM", "aa", "OK");
    const StateRecord dsp = Record("DSP", "dd", "OK");
    const SkipCase cases[] = {
        {"both images done", {arm, dsp, RunEnd("OK")}, true},
        {"no record", {}, false},
        {"one image missing", {arm, RunEnd("OK")}, false},
        {"another image was sent", {arm, Record("DSP", "ee", "OK"), RunEnd("OK")}, false},
        {"failed", {arm, Record("DSP", "dd", "FAILED"), RunEnd("FAILED")}, false},
        {"cancelled", {arm, Record("DSP", "dd", "cancelled"), RunEnd("cancelled")}, false},
        {"left while flashing", {arm, Record("DSP", "dd", "unknown"), RunEnd("unknown")}, false},
        {"failed after an earlier success",
         {arm, dsp, RunEnd("OK"), Record("DSP", "dd", "FAILED"), RunEnd("FAILED")},
         false},
        {"succeeded after an earlier failure",
         {arm, Record("DSP", "dd", "FAILED"), RunEnd("FAILED"), dsp, RunEnd("OK")},
         true},
        // The images went in, but the device did not come back or lied about it.
        {"verify failed", {arm, dsp, RunEnd("FAILED", "FAILED")}, false},
        {"verify failed, asked again", {arm, dsp, RunEnd("FAILED", "FAILED")}, false, true},
        {"verify passed", {arm, dsp, RunEnd("OK", "OK")}, true, true},
        {"verify asked now, not then", {arm, dsp, RunEnd("OK")}, false, true},
        // Ctrl-C cut the verify short after the images went in: nothing failed, nothing to send.
        {"verify interrupted, asked again", {arm, dsp, RunEnd("OK", "interrupted")}, true, true},
        {"verify passed, then failed",
         {arm, dsp, RunEnd("OK", "OK"), arm, dsp, RunEnd("FAILED", "FAILED")},
         false},
        // Interrupted hard: its jobs are recorded, its end is not.
        {"jobs of a later run without its end", {arm, dsp, RunEnd("OK"), arm}, false},
        {"jobs without any end", {arm, dsp}, false},
        {"another device's records", OfSerial({arm, dsp, RunEnd("OK")}, "005.000002"), false},
    };
    for (const SkipCase& skip : cases) {
        EXPECT_EQ(AlreadyUpdated(skip.records, kSerialNo, images, skip.verify), skip.skipped) << skip.what;
        // Without a serial number the records cannot be tied to this device, as another one may
        // have taken over its address.
        EXPECT_FALSE(AlreadyUpdated(skip.records, "", images, skip.verify))
            << skip.what << ": a device whose serial number is unknown always runs";
    }
}

TEST(StateFileTest, WhatIsNoRegularFileOrTooLargeIsRefusedBeforeItIsRead) {
    testsupport::TempFolder folder;
    const std::filesystem::path fifo = folder.Path() / "fifo";
    // Opening a FIFO for reading waits for a writer. A refusal that came only after opening it the
    // usual way would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path large = folder.Path() / "large.state";
    std::ofstream(large).close();
    // Grown by resizing, so no 64 MiB have to be written. One byte over the limit gives the
    // 67108865 in the message, and a file of exactly 67108864 bytes would not be too many.
    std::filesystem::resize_file(large, static_cast<uintmax_t>(kMaxStateFileBytes) + 1);
    struct Refused {
        std::string path;
        std::string refusal;
    };
    const Refused cases[] = {
        {fifo.string(), "--state: \"" + fifo.string() + "\" is a FIFO, not a regular file"},
        {"/dev/zero", "--state: \"/dev/zero\" is a character device, not a regular file"},
        {folder.Path().string(),
         "--state: \"" + folder.Path().string() + "\" is a directory, not a regular file"},
        {large.string(),
         "--state: \"" + large.string() + "\" holds 67108865 bytes, more than a state file may (67108864)"},
    };
    for (const Refused& refused : cases) {
        StateFile state;
        EXPECT_EQ(state.Open(refused.path), refused.refusal);
        // A refused file must leave no records behind, or devices could be skipped on the strength
        // of it.
        EXPECT_TRUE(state.Records().empty());
    }
}

TEST(StateFileTest, AnOverlongLineIsSkippedWithoutBeingParsedAndTheRecordsAroundItStay) {
    const std::string first = StateLine(Record("ARM", "aa", "OK"));
    const std::string last = StateLine(RunEnd("OK", "OK"));
    // The device name alone fills the limit, so with the JSON around it the line is too long
    // although it is well formed.
    const std::string overlong = "{\"device\":\"" + std::string(kMaxStateLineBytes, 'x') + "\"}";
    // The input also holds an empty line, and its last line has no newline at the end. Neither may
    // cost a record.
    const std::vector<StateRecord> records = ReadStateRecords(first + "\n" + overlong + "\n\n" + last);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].slot, "ARM");
    EXPECT_EQ(records[1].verify, "OK");
    // Writing the record that was read gives the same line again, so nothing is lost on the way
    // through.
    EXPECT_EQ(StateLine(records[1]), last);
}

TEST(StateFileTest, ALineTornByACrashIsSkippedAndTheNextRecordStartsOnALineOfItsOwn) {
    testsupport::TempFolder folder;
    const std::filesystem::path path = folder.Path() / "fleet.state";
    const std::string whole = StateLine(Record("ARM", "aa", "OK"));
    // Forty characters end inside the JSON object, so this piece cannot be read as a record.
    const std::string torn = StateLine(Record("DSP", "dd", "OK")).substr(0, 40);
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before Open reads it.
    std::ofstream(path, std::ios::binary) << whole << "\n" << torn;
    {
        // The block ends this StateFile before the file is compared and opened a second time.
        StateFile state;
        ASSERT_EQ(state.Open(path.string()), "");
        ASSERT_EQ(state.Records().size(), 1u);
        EXPECT_EQ(state.Records()[0].sha256, "aa");
        EXPECT_EQ(state.Append(Record("DSP", "dd", "FAILED")), "");
    }
    // The torn piece stays in the file and is only closed with a newline. Without that newline the
    // new record would be glued to it and both would be lost as one unreadable line.
    EXPECT_EQ(ReadAll(path), whole + "\n" + torn + "\n" + StateLine(Record("DSP", "dd", "FAILED")) + "\n");
    StateFile again;
    ASSERT_EQ(again.Open(path.string()), "");
    ASSERT_EQ(again.Records().size(), 2u);
    EXPECT_EQ(again.Records()[1].outcome, "FAILED");
    EXPECT_EQ(again.Records()[1].time, "2026-12-15T10:00:00.000Z");
}

// A write cut short by a full disk (here: the file size limit) leaves a torn line; the next
// record, once there is room again, starts on a line of its own and is read back.
TEST(StateFileTest, ARecordAfterAWriteThatFailedHalfWayStartsOnALineOfItsOwn) {
    testsupport::TempFolder folder;
    const std::string path = folder.File("fleet.state");
    StateFile state;
    ASSERT_EQ(state.Open(path), "");
    ASSERT_EQ(state.Append(Record("ARM", "aa", "OK")), "");
    // The bytes in the file so far. The limit is set from this, so that the next write starts but
    // cannot finish.
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(path));
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with EFBIG, the "File too large" expected below.
    void (*const previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = was;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // afterwards.
    limited.rlim_cur = size + 10;  // room for ten bytes of the next line
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string failed = state.Append(Record("DSP", "dd", "OK"));
    // Limit and signal handler are put back before the result is checked. A failed assertion
    // returns at once and would otherwise leave the limit in place for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(failed, "File too large");
    ASSERT_EQ(std::filesystem::file_size(path), size + 10) << "a torn line was left";
    // The same StateFile goes on after its failed write and must itself remember, or find out,
    // that the last line is unfinished.
    ASSERT_EQ(state.Append(RunEnd("OK")), "");
    const std::vector<StateRecord> records = ReadStateRecords(ReadAll(path));
    // Two records: the first one and this run end. The DSP record was cut after ten bytes and is
    // skipped.
    ASSERT_EQ(records.size(), 2u) << ReadAll(path);
    EXPECT_EQ(records[1].outcome, "OK");
    EXPECT_EQ(records[1].slot, "");
}

TEST(StateFileTest, AFileThatCannotBeOpenedIsRefusedWithTheReason) {
    testsupport::TempFolder folder;
    // The parent folder is missing, and Open reports that instead of creating it.
    StateFile state;
    EXPECT_EQ(state.Open((folder.Path() / "missing" / "fleet.state").string()),
              "--state: cannot open \"" + (folder.Path() / "missing" / "fleet.state").string() +
                  "\": No such file or directory");
}

TEST(MorningReportTest, CountsEveryOutcomeAndListsEveryFailureWithItsReason) {
    RunReport report;
    // One device for each of the six outcomes. Only the first four count for the times: 1, 3, 4
    // and 12 seconds give 0:01 shortest, 0:04 median and 0:12 longest. With the zeros of the
    // skipped and the unstarted device the shortest would be 0:00.
    report.results = {{"h:1", "1", DeviceOutcome::kOk, "ARM", "", 12, RebootState::kPending},
                      {"h:2", "2", DeviceOutcome::kFailed, "ARM", "the device reported error -11", 3},
                      {"h:3", "", DeviceOutcome::kUnknown, "ARM", "interrupted | unknown", 4},
                      {"h:4", "", DeviceOutcome::kCancelled, "ARM", "cancelled by the operator", 1},
                      {"h:5", "5", DeviceOutcome::kSkipped, "ARM", "already updated", 0},
                      {"h:6", "", DeviceOutcome::kNotRun, "", "not started: canary h:2 failed", 0}};
    // 3600 + 2 * 60 + 5 seconds, shown as 1:02:05.
    report.seconds = 3725;
    report.stopReason = "canary h:2 failed";
    EXPECT_EQ(MorningText(report),
              "devices: 1 updated, 1 failed, 1 unknown, 1 cancelled,\n"
              "         1 skipped (already updated), 1 not started, of 6 device(s)\n"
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

// The counts fit 80 columns however large the fleet.
TEST(MorningReportTest, TheCountsLineFitsEightyColumns) {
    RunReport report;
    for (int i = 0; i < 20000; ++i) {
        // The outcomes take turns. 20000 is 6 * 3333 + 2, so the first two get 3334 devices each
        // and the others 3333.
        report.results.push_back(
            {"h:" + std::to_string(i), "", static_cast<DeviceOutcome>(i % 6), "ARM", "", 1});
    }
    report.interrupted = true;
    const std::string text = MorningText(report);
    // Walks from newline to newline: at is the start of a line and end its newline, which is not
    // counted in the width.
    for (size_t at = 0, end = text.find('\n'); end != std::string::npos;
         at = end + 1, end = text.find('\n', at)) {
        EXPECT_LT(end - at, 80u) << text.substr(at, end - at);
    }
    EXPECT_NE(text.find("devices: 3334 updated, 3334 failed, 3333 unknown, 3333 cancelled,\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("of 20000 device(s),\n         interrupted\n"), std::string::npos) << text;
}

// A verified run's report shows each device's versions before -> after and the verify; a run
// where every device was current says so instead of an empty image list.
TEST(MorningReportTest, TheReportNamesVersionsAndVerifyAndARunWhereAllWasCurrent) {
    RunReport report;
    // The last two fields, the verify result and the versions, are what make those columns appear
    // in the table.
    report.results = {{"h:1", "1", DeviceOutcome::kOk, "ARM", "", 12, RebootState::kRebooted, "OK",
                       "ARM 1.2.0.3 (16908291) -> 1.2.0.4 (16908292)"}};
    const std::string markdown = MorningMarkdown(report);
    EXPECT_NE(markdown.find("| Time | Versions | Verify | Reason |"), std::string::npos) << markdown;
    // Even the program's own arrow and parentheses are escaped in the cell, as version text goes
    // through the same escaping as the rest.
    EXPECT_NE(
        markdown.find("| h:1 | 1 | OK, rebooted | ARM | 0:12 | ARM 1.2.0.3 \\(16908291\\) -&gt; 1.2.0.4 "
                      "\\(16908292\\) | OK | - |"),
        std::string::npos)
        << markdown;
    report.results = {{"h:1", "1", DeviceOutcome::kSkipped, "", "current: ARM 1.2.0.4 is current", 0}};
    const std::string current = MorningMarkdown(report);
    EXPECT_NE(current.find("Every device was current: no image was sent.\n\n|"), std::string::npos)
        << current;
    // Leaving out the image list must not leave its blank lines behind, so no two of them may
    // follow each other.
    EXPECT_EQ(current.find("\n\n\n"), std::string::npos) << current;
    // With no versions in the results the column is dropped altogether, not shown empty.
    EXPECT_EQ(current.find("Versions"), std::string::npos) << current;
}

// Serial numbers and reasons come from devices and end up in a Markdown table, so characters with
// a meaning there must show as plain text.
TEST(MorningReportTest, DeviceTextBecomesNoLinkImageOrHtml) {
    struct Escaped {
        std::string serial_no;
        std::string cell;
    };
    // Markdown signs get a backslash, while <, > and & become HTML entities. An & that already
    // starts an entity is escaped too, so "&amp;" shows as typed. Dots and hyphens stay, which
    // keeps an ordinary serial number readable.
    const Escaped cases[] = {
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert\\(1\\)&gt;"},
        {"[click](http://evil.example/)", "\\[click\\]\\(http://evil.example/\\)"},
        {"![x](y)", "\\!\\[x\\]\\(y\\)"},
        {"**bold** _it_ `code` ~x~ #1", "\\*\\*bold\\*\\* \\_it\\_ \\`code\\` \\~x\\~ \\#1"},
        {"a\\b &amp;", "a\\\\b &amp;amp;"},
        {"005.000001-A", "005.000001-A"},
    };
    for (const Escaped& escaped : cases) {
        RunReport report;
        report.results = {
            {"h:1", escaped.serial_no, DeviceOutcome::kFailed, "ARM", "why: " + escaped.serial_no, 1}};
        const std::string markdown = MorningMarkdown(report);
        // The same text is put in as serial number and as reason, so one search checks both cells.
        EXPECT_NE(markdown.find("| h:1 | " + escaped.cell + " | FAILED | ARM | why: " + escaped.cell + " |"),
                  std::string::npos)
            << escaped.serial_no << "\n"
            << markdown;
    }
}

}  // namespace
