/*
 * Checks how an update is shown and recorded, without devices or a child process: jobs, progress
 * and outcomes are built by hand and passed to the text functions or to the line, terminal and
 * JSON reporters. A reporter writes to a temporary file that the test reads back, and it gets its
 * calls in the order of a run: plan, job start, messages or progress, job end, summary. The slot
 * number in a job decides the name shown: 0 BIOS, 1 ARM, 2 DSP, 3 FPGA. The last tests cover the
 * planning of jobs from a command and the log file's line format.
 */
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/output/JsonReporter.h"
#include "cli/output/LineReporter.h"
#include "cli/output/TerminalReporter.h"
#include "cli/records/LogWriter.h"
#include "cli/request/UpdatePlan.h"
#include "tests/support/TempFolder.h"

namespace {

// What a reporter wrote to its file.
class Captured {
public:
    // The temporary file disappears when it is closed. The tests declare a Captured before the
    // reporter that writes to it, so the file outlives the reporter.
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    std::FILE* File() { return file_; }
    // Returns everything written so far, not just what is new; tests that want the new part
    // remember the size and cut there. Reading stops at end of file, where C lets a stream go back
    // to writing, so a reporter can continue after this call and its text is appended.
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        // The result stays an int until EOF is ruled out; as a char, a byte of value 255 could be
        // taken for the end.
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

private:
    std::FILE* file_;
};

// A finished job with a fixed serial number and image path. Tests vary the slot and the success
// flag, and overwrite the other fields where they matter.
FwJob Job(int32_t slot, bool succeeded) {
    FwJob job;
    job.slot = slot;
    job.succeeded = succeeded ? 1 : 0;
    std::snprintf(job.serialNo, sizeof(job.serialNo), "005.000001");
    job.SetImagePath("/images/arm.bin");
    return job;
}

// The device refused while the image was being sent. The transport's own result keeps its default,
// so the JSON code for this outcome is IDS_ERR_OK while device_error carries -11.
FwJobOutcome DeviceError() {
    FwJobOutcome outcome;
    outcome.cause = FwStopCause::kDeviceError;
    outcome.phase = FwPhase::kUploading;
    outcome.deviceError = -11;
    return outcome;
}

// The pair in braces is the time measured and the byte count at its start. 5000 bytes in 2 s give
// 2.5 kB/s, the remaining 15000 need 6 s, and 25 % fills 5 of the 20 bar cells.
TEST(UpdateReportTest, LiveLineShowsSlotPhaseBarPercentRateAndTimeLeft) {
    FwProgress progress;
    progress.phase = FwPhase::kUploading;
    progress.bytesSent = 5000;
    progress.totalBytes = 20000;
    EXPECT_EQ(LiveLine("h:1", 1, progress, {2.0, 0}, 200),
              "h:1  ARM   uploading   [#####...............]  25%  2.5 kB/s  0:06 left");
    // Narrower: the bar shrinks, then goes, then the phase, then the rate; the host is cut last.
    EXPECT_EQ(LiveLine("h:1", 1, progress, {2.0, 0}, 60),
              "h:1  ARM   uploading   [##......]  25%  2.5 kB/s  0:06 left");
    // At 40 columns the bar, the phase and the rate are gone. A 15-character host still fits; the
    // longer one below loses its beginning and keeps its port, which brings the line to 39
    // characters, one less than the width.
    EXPECT_EQ(LiveLine("10.0.0.100:6666", 1, progress, {2.0, 0}, 40),
              "10.0.0.100:6666  ARM    25%  0:06 left");
    EXPECT_EQ(LiveLine("a-rather-long-host-name.example:6666", 1, progress, {2.0, 0}, 40),
              "..e.example:6666  ARM    25%  0:06 left");
}

// Once the image is sent the bar follows the device's flash, not the upload's 100 %: nothing
// known until a record says it writes, then its own percent and, from its pace, the time left;
// an FPGA image's erasing first.
TEST(UpdateReportTest, LiveLineTellsFlashingFromDoneByTheFlashsOwnProgress) {
    FwProgress progress;
    progress.phase = FwPhase::kFlashing;
    progress.bytesSent = 20000;
    progress.totalBytes = 20000;
    EXPECT_EQ(LiveLine("h:1", 3, progress, {}, 200),
              "h:1  FPGA  flashing    [....................]  --%  -:-- left");
    // A status record alone is not enough: in the received state the device has not begun to
    // write, so percent and time stay unknown.
    progress.hasStatus = true;
    progress.status.state = FW_STATE_RECEIVED;
    EXPECT_EQ(LiveLine("h:1", 1, progress, {}, 200),
              "h:1  ARM   flashing    [....................]  --%  -:-- left");
    // Now the device's own numbers count: 5000 of 20000 is 25 %, although the upload stands at 100
    // %. Without a measured time there is no pace, so the time left stays open.
    progress.status.state = FW_STATE_FLASHING;
    progress.status.totalSize = 20000;
    progress.status.flashProgress = 5000;
    EXPECT_EQ(LiveLine("h:1", 1, progress, {}, 200),
              "h:1  ARM   writing     [#####...............]  25%  -:-- left");
    // 4000 written in the 10 s since 1000: 15000 left at 400 a second.
    EXPECT_EQ(LiveLine("h:1", 1, progress, {10.0, 1000}, 200),
              "h:1  ARM   writing     [#####...............]  25%  0:37 left");
    // For the FPGA slot the top bit marks erasing and the remaining bits are the count: 10000 of
    // 20000 gives 50 %.
    progress.status.flashProgress = FwStatus::kErasingFlag | 10000;
    EXPECT_EQ(LiveLine("h:1", 3, progress, {}, 200),
              "h:1  FPGA  erasing     [##########..........]  50%  -:-- left");
    // Another slot with bit 31 set: the whole word counts as written, bounded by the bar.
    EXPECT_EQ(LiveLine("h:1", 1, progress, {}, 200),
              "h:1  ARM   writing     [####################] 100%  -:-- left");
}

// Every line of the live view fits the terminal, and whenever a line is 40 columns or wider
// it still tells the percent and the time left, for a device uploading, flashing or failed.
TEST(UpdateReportTest, TheLiveViewKeepsPercentAndTimeLeftAtEveryWidth) {
    for (const int32_t columns : {40, 80, 200}) {
        SCOPED_TRACE(columns);
        Captured out;
        TerminalReporter reporter(out.File());
        reporter.SetTerminalSize({columns, 24});
        reporter.Planned({}, {"192.168.100.201:6666", "192.168.100.202:6666", "192.168.100.203:6666"});
        FwProgress uploading;
        uploading.phase = FwPhase::kUploading;
        uploading.bytesSent = 300000;
        uploading.totalBytes = 1000000;
        // Copied from the uploading state, then set to fully sent, as the flashing phase begins
        // once the whole image is out.
        FwProgress flashing = uploading;
        flashing.phase = FwPhase::kFlashing;
        flashing.bytesSent = flashing.totalBytes;
        FwProgress failed = uploading;
        failed.phase = FwPhase::kFailed;
        const std::pair<const char*, FwProgress> devices[] = {{"192.168.100.201:6666", uploading},
                                                              {"192.168.100.202:6666", flashing},
                                                              {"192.168.100.203:6666", failed}};
        for (const auto& [device, progress] : devices) {
            reporter.JobStarted(device, Job(1, true));
            reporter.JobProgress(device, Job(1, true), progress);
        }
        const std::string text = out.Text();
        // Each redraw begins with a carriage return and the sequence that clears to the end of the
        // screen, four characters together. What follows the last one is the block now on the
        // screen.
        const std::string block = text.substr(text.rfind("\r\x1b[J") + 4);
        size_t device_lines = 0;
        for (size_t at = 0, end = block.find('\n'); end != std::string::npos;
             at = end + 1, end = block.find('\n', at)) {
            const std::string line = block.substr(at, end - at);
            // Strictly less than the width: the last column stays free, so a terminal does not
            // wrap the line and the block keeps its number of rows.
            EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
            // Picks out the device lines and skips the overall line. It works at 40 columns too,
            // because shortening a host keeps its end with the port.
            if (line.find("6666  ARM") != std::string::npos) {
                ++device_lines;
                EXPECT_NE(line.find('%'), std::string::npos) << line;
                EXPECT_NE(line.find(" left"), std::string::npos) << line;
            }
        }
        // Without this count the checks inside the if could pass by never running.
        EXPECT_EQ(device_lines, 3u) << block;
    }
}

// While a question waits for an answer, a job's end is held back. After the answer the held line
// comes first and the live block is drawn anew below it, now with h:1 alone.
TEST(UpdateReportTest, TerminalHoldsItsLinesWhileAQuestionIsOpen) {
    Captured out;
    TerminalReporter reporter(out.File());
    reporter.JobStarted("h:1", Job(1, true));
    reporter.JobStarted("h:2", Job(2, true));
    reporter.QuestionOpened();
    const size_t before = out.Text().size();
    reporter.JobEnded("h:2", Job(2, true), {});
    EXPECT_EQ(out.Text().size(), before) << "nothing drawn under the question";
    reporter.QuestionClosed();
    const std::string after = out.Text().substr(before);
    // A usual redraw may first move the cursor up over the old block. Here the output must begin
    // with the clearing itself, since moving up would erase the question and its answer.
    EXPECT_EQ(after.rfind("\r\x1b[J", 0), 0u) << "no cursor moves over the question";
    EXPECT_NE(after.find("h:2 DSP: update OK (S/N:005.000001)\nh:1  ARM   loading"), std::string::npos)
        << after;
}

// The arguments are the devices in total, running and finished, and the seconds elapsed. Queued is
// the rest: 10 - 4 - 2 = 4.
TEST(UpdateReportTest, OverallLineCountsTheDevicesAndTellsTheTimeLeftFromThePaceSoFar) {
    EXPECT_EQ(OverallLine(10, 4, 0, 5.0), "0 of 10 done (6 queued, 4 running, 0 finished, 0:05 elapsed)");
    // Two devices finished in 60 s make 30 s each, and the 8 unfinished ones then need 240 s. With
    // none finished there is no pace, and with all finished nothing is left, so the other two
    // lines show no estimate.
    EXPECT_EQ(OverallLine(10, 4, 2, 60.0),
              "2 of 10 done, about 4:00 left (4 queued, 4 running, 2 finished, 1:00 elapsed)");
    EXPECT_EQ(OverallLine(10, 0, 10, 300.0),
              "10 of 10 done (0 queued, 0 running, 10 finished, 5:00 elapsed)");
}

TEST(UpdateReportTest, TheLiveBlockFitsTheTerminalsWidthAndHeight) {
    Captured out;
    TerminalReporter reporter(out.File());
    reporter.SetTerminalSize({30, 6});  // a block of 4 rows
    reporter.Planned({}, {"h:1", "h:2", "h:3", "h:4", "h:5", "h:6"});
    for (const char* device : {"h:1", "h:2", "h:3", "h:4", "h:5"}) {
        reporter.JobStarted(device, Job(1, true));
    }
    const std::string text = out.Text();
    const std::string last_block = text.substr(text.rfind("\r\x1b[J") + 4);
    // The four rows are the overall line, two devices and a line for the others, 5 - 2 = 3. The
    // overall line is cut after 29 characters, one less than the width.
    EXPECT_EQ(last_block,
              "0 of 6 done (1 queued, 5 runn\n"
              "h:1  ARM    --%  -:-- left\n"
              "h:2  ARM    --%  -:-- left\n"
              "... and 3 more running\n");
    // A failed job finishes its device as well, so the count rises to 1 and an estimate becomes
    // possible.
    reporter.JobEnded("h:1", Job(1, false), {});
    EXPECT_NE(out.Text().find("1 of 6 done, about "), std::string::npos) << out.Text();
}

// The terminal says how a job ended in the words its summary uses: a cancelled or interrupted
// job is no "update FAILED", and a failure leads with its plain reason, the job's own last
// text (its code) after it in brackets.
TEST(UpdateReportTest, EndLineSpeaksAsTheSummaryAndPutsThePlainReasonFirst) {
    FwJobOutcome refused;
    refused.cause = FwStopCause::kIoError;
    refused.phase = FwPhase::kConnecting;
    refused.result = Result::kConnect;
    FwJobOutcome cancelled;
    cancelled.cause = FwStopCause::kCancelled;
    cancelled.phase = FwPhase::kUploading;
    FwJobOutcome interrupted;
    interrupted.cause = FwStopCause::kFlashInterrupted;
    interrupted.phase = FwPhase::kFlashing;
    const std::string code = "UECP_IO_Error: IDS_ERR_CANCELLED_BY_USER";
    // The arguments are the job, its outcome, the last text the job reported and whether to use
    // colour. A success needs neither reason nor text.
    EXPECT_EQ(EndLine(Job(1, true), {}, "", false), "update OK (S/N:005.000001)");
    EXPECT_EQ(EndLine(Job(1, false), refused, "UECP_IO_Error: IDS_ERR_CONNECT", false),
              "update FAILED (S/N:005.000001): the connection to the device could not be made (while "
              "connecting) [UECP_IO_Error: IDS_ERR_CONNECT]");
    // For a cancelled or interrupted job the last text is left out: it would only repeat the
    // cancel as an error code. The serial number is dropped too.
    EXPECT_EQ(EndLine(Job(1, false), cancelled, code, false), "cancelled by the operator");
    EXPECT_EQ(EndLine(Job(1, false), interrupted, code, false), "interrupted while flashing, result unknown");
    // Colour only when asked: OK green, FAILED red, the rest yellow.
    EXPECT_EQ(EndLine(Job(1, true), {}, "", true), "\x1b[32mupdate OK\x1b[0m (S/N:005.000001)");
    EXPECT_EQ(EndLine(Job(1, false), refused, "", true).rfind("\x1b[31mupdate FAILED\x1b[0m", 0), 0u);
    EXPECT_EQ(EndLine(Job(1, false), interrupted, code, true).rfind("\x1b[33minterrupted", 0), 0u);
}

TEST(UpdateReportTest, AfterTheFirstCtrlCEachFlashingDeviceGetsOneShortLineAndTheOverallLineSaysItStops) {
    Captured out;
    TerminalReporter reporter(out.File());
    reporter.SetTerminalSize({80, 24});
    std::vector<std::string> devices;
    for (int i = 1; i <= 8; ++i) {
        devices.push_back("192.168.100." + std::to_string(200 + i) + ":6666");
    }
    reporter.Planned({}, devices);
    for (const std::string& device : devices) {
        reporter.JobStarted(device, Job(1, true));
    }
    // Marks the end of the output so far, so that the checks below see only what Stopping writes.
    const size_t before = out.Text().size();
    reporter.Stopping(devices, 900);
    std::string after = out.Text().substr(before);
    // The old block is cleared first; the text after that is the notices, followed by the redrawn
    // block.
    after = after.substr(after.find("\r\x1b[J") + 4);  // after the block's clearing
    size_t lines = 0;
    for (size_t at = 0, end = after.find('\n'); end != std::string::npos;
         at = end + 1, end = after.find('\n', at)) {
        EXPECT_LT(end - at, 80u) << after.substr(at, end - at);
        // The redrawn block may list the same devices, so an address at the start of a line is not
        // enough: the word "flash" must also come before that line's end. The jobs here have only
        // started, so their block lines do not have it, and 8 notices give exactly 8.
        lines += after.compare(at, 12, "192.168.100.") == 0 && after.find("flash", at) < end ? 1 : 0;
    }
    EXPECT_EQ(lines, 8u) << after;
    EXPECT_NE(after.find("192.168.100.201:6666 writes its flash: keep it powered (waiting at most 900 s)\n"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("stopping: waiting for 8 devices writing their flash; Ctrl-C again leaves\n"),
              std::string::npos)
        << after;
}

// Runs the same calls at both levels of detail. The quiet level drops the message, the successful
// end and the reboot of h:1, but keeps the failure of h:2 and the full summary.
TEST(UpdateReportTest, LinesPrefixTheDeviceAndQuietKeepsOnlyFailures) {
    for (const LineDetail detail : {LineDetail::kAll, LineDetail::kFailuresOnly}) {
        Captured out;
        LineReporter reporter(out.File(), detail);
        reporter.JobStarted("h:1", Job(1, true));
        reporter.JobMessage("h:1", Job(1, true), "loading file:\"/images/arm.bin\"");
        reporter.JobEnded("h:1", Job(1, true), {});
        reporter.Rebooting("h:1", true);
        reporter.JobEnded("h:2", Job(3, false), DeviceError());
        // The summary uses its own records, not the jobs seen before. The end line of h:2 shows a
        // serial number while its summary line, given an empty one, says it was not read. Devices
        // appear in the order passed in, so h:4 comes before h:3.
        reporter.Summary({{"h:1", "005.000001", DeviceOutcome::kOk, "ARM", "", 0, RebootState::kRebooted},
                          {"h:2", "", DeviceOutcome::kFailed, "FPGA", "the device reported error -11"},
                          {"h:4", "", DeviceOutcome::kCancelled, "ARM", "cancelled by the operator"},
                          {"h:3", "", DeviceOutcome::kNotRun, "", ""}},
                         true);
        // Only this leading part differs between the two levels; the rest of the expected text is
        // shared.
        const std::string progress =
            detail == LineDetail::kFailuresOnly
                ? ""
                : "h:1 ARM: loading file:\"/images/arm.bin\"\nh:1 ARM: update OK (S/N:005.000001)\n"
                  "h:1: rebooting\n";
        EXPECT_EQ(out.Text(),
                  progress +
                      "h:2 FPGA: update FAILED (S/N:005.000001)\n"
                      "h:2 FPGA: reason: the device reported error -11 (no description known) "
                      "(while sending the image)\n"
                      "summary:\n"
                      "  h:1  S/N:005.000001  OK, rebooted (ARM)\n"
                      "  h:2  serial number not read  FAILED (FPGA): the device reported error -11\n"
                      "  h:4  serial number not read  cancelled (ARM): cancelled by the operator\n"
                      "  h:3  serial number not read  NOT RUN\n");
    }
}

// Feeds the same hostile serial number and message to the three reporters. The line form prints
// the message when it arrives, the terminal form holds it and puts it in brackets after the end
// line, and the JSON form sends it as an event of its own.
TEST(UpdateReportTest, DeviceTextIsShownPrintableInEveryForm) {
    FwJob job = Job(1, false);
    std::snprintf(job.serialNo, sizeof(job.serialNo), "1\r\n\x1b[2J");
    // An escape sequence that sets a terminal's window title, ended by the bell character.
    const std::string device_text = "ZEL-Error : \x1b]0;owned\x07";
    const std::vector<DeviceResult> results = {{"h:1", job.serialNo, DeviceOutcome::kFailed, "ARM", ""}};
    Captured lines;
    LineReporter line_reporter(lines.File(), LineDetail::kAll);
    Captured terminal;
    TerminalReporter terminal_reporter(terminal.File());
    Captured json;
    JsonReporter json_reporter(json.File());
    for (UpdateReporter* reporter :
         std::vector<UpdateReporter*>{&line_reporter, &terminal_reporter, &json_reporter}) {
        reporter->JobStarted("h:1", job);
        reporter->JobMessage("h:1", job, device_text);
        reporter->JobEnded("h:1", job, {});
        reporter->Summary(results, false);
    }
    for (const std::string& text : {lines.Text(), terminal.Text()}) {
        // The terminal reporter sends escape sequences of its own, so the search is for the
        // device's exact sequences and not for the escape character alone.
        EXPECT_EQ(text.find("\x1b[2J"), std::string::npos) << text;
        EXPECT_EQ(text.find("\x1b]"), std::string::npos) << text;
        // The loop sees only strings, so the form is recognised by comparing the text with the
        // terminal's.
        const bool terminal_form = text == terminal.Text();
        EXPECT_NE(text.find(terminal_form ? "h:1 ARM: update FAILED (S/N:1\\x0D\\x0A\\x1B[2J) "
                                            "[ZEL-Error : \\x1B]0;owned\\x07]\n"
                                          : "h:1 ARM: ZEL-Error : \\x1B]0;owned\\x07\nh:1 ARM: update FAILED "
                                            "(S/N:1\\x0D\\x0A\\x1B[2J)\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("  h:1  S/N:1\\x0D\\x0A\\x1B[2J  FAILED (ARM)\n"), std::string::npos) << text;
    }
    std::vector<std::string> serial_nos;
    for (const QByteArray& event : QByteArray::fromStdString(json.Text()).split('\n')) {
        // The piece after the last line feed is empty and parses to an empty object, which passes
        // through the checks below without effect.
        const QJsonObject object = QJsonDocument::fromJson(event).object();
        if (object.value("event").toString() == "message") {
            EXPECT_EQ(object.value("text").toString().toStdString(), "ZEL-Error : \\x1B]0;owned\\x07");
        }
        if (object.contains("serial_no")) {
            serial_nos.push_back(object.value("serial_no").toString().toStdString());
        }
        for (const QJsonValue& result : object.value("devices").toArray()) {
            serial_nos.push_back(result.toObject().value("serial_no").toString().toStdString());
        }
    }
    // One value comes from the job's end and one from the summary's device list. Both still hold
    // the visible escapes after parsing, so they were replaced before the JSON was written.
    EXPECT_EQ(serial_nos, (std::vector<std::string>{"1\\x0D\\x0A\\x1B[2J", "1\\x0D\\x0A\\x1B[2J"}));
}

// A cancel and an interrupted flash share the code and the cancelled flag, so a reader of the JSON
// tells them apart by result and phase: after a cancelled upload the result is "cancelled", after
// leaving a flashing device it is "unknown".
TEST(UpdateReportTest, JsonJobEndTellsWhyAndACancelIsNoFailure) {
    FwJobOutcome cancelled;
    cancelled.cause = FwStopCause::kCancelled;
    cancelled.phase = FwPhase::kUploading;
    cancelled.result = Result::kCancelledByUser;
    // Copied so that the result code stays the same; only the cause and the phase change.
    FwJobOutcome interrupted = cancelled;
    interrupted.cause = FwStopCause::kFlashInterrupted;
    interrupted.phase = FwPhase::kFlashing;
    // One outcome and the job_end fields expected for it, compared one by one below.
    struct Case {
        const char* what;
        bool succeeded;
        FwJobOutcome outcome;
        const char* result;
        const char* reason;
        const char* code;
        int device_error;
        const char* phase;
        bool cancelled;
    };
    const Case cases[] = {
        {"success", true, {}, "OK", "", "IDS_ERR_OK", 0, "done", false},
        {"device error", false, DeviceError(), "FAILED",
         "the device reported error -11 (no description known) (while sending the image)", "IDS_ERR_OK", -11,
         "uploading", false},
        {"cancel", false, cancelled, "cancelled", "cancelled by the operator (while sending the image)",
         "IDS_ERR_CANCELLED_BY_USER", 0, "uploading", true},
        {"left while flashing", false, interrupted, "unknown",
         "interrupted while flashing, result unknown (while the device was writing its flash)",
         "IDS_ERR_CANCELLED_BY_USER", 0, "flashing", true},
    };
    for (const Case& c : cases) {
        Captured out;
        JsonReporter reporter(out.File());
        reporter.JobEnded("h:1", Job(1, c.succeeded), c.outcome);
        // The whole output is parsed as one document. A second event after the first would make
        // the parse fail and leave the object empty, so this also checks that a job's end is one
        // line.
        const QJsonObject end = QJsonDocument::fromJson(QByteArray::fromStdString(out.Text())).object();
        EXPECT_EQ(end.value("event").toString(), "job_end") << c.what;
        EXPECT_EQ(end.value("result").toString().toStdString(), c.result) << c.what;
        EXPECT_EQ(end.value("reason").toString().toStdString(), c.reason) << c.what;
        EXPECT_EQ(end.value("code").toString().toStdString(), c.code) << c.what;
        EXPECT_EQ(end.value("device_error").toInt(), c.device_error) << c.what;
        EXPECT_EQ(end.value("phase").toString().toStdString(), c.phase) << c.what;
        EXPECT_EQ(end.value("cancelled").toBool(), c.cancelled) << c.what;
    }
}

// The hashes are given as plain text, so the test covers how they are shown and passed on, not how
// they are computed. The line feed in the second path must appear as an escape, or it would split
// the plan's line.
TEST(UpdateReportTest, PlanShowsEachImageWithItsSizeAndSha256) {
    const std::vector<PlannedImage> images = {
        {0, "/images/bios.bin", std::make_shared<const std::vector<uint8_t>>(3, 0), "aa"},
        {3, "/images/fpga\n.bin", std::make_shared<const std::vector<uint8_t>>(70000, 0), "bb"}};
    EXPECT_EQ(PlanText(images),
              "BIOS image: /images/bios.bin (3 bytes, SHA-256 aa)\n"
              "FPGA image: /images/fpga\\x0A.bin (70000 bytes, SHA-256 bb)\n");
    Captured out;
    JsonReporter reporter(out.File());
    reporter.Planned(images, {"h:1", "h:2"});
    FwJob fpga_job = Job(3, false);
    // The job has to carry the path of the planned image, as its start event takes the hash from
    // the plan and not from the file.
    fpga_job.SetImagePath(images[1].path);
    reporter.JobStarted("h:1", fpga_job);
    const QList<QByteArray> events = QByteArray::fromStdString(out.Text()).split('\n');
    const QJsonObject plan = QJsonDocument::fromJson(events.at(0)).object();
    EXPECT_EQ(plan.value("event").toString(), "plan");
    EXPECT_EQ(plan.value("devices").toArray().size(), 2);
    const QJsonObject fpga = plan.value("images").toArray().at(1).toObject();
    EXPECT_EQ(fpga.value("slot").toString(), "FPGA");
    EXPECT_EQ(fpga.value("bytes").toInt(), 70000);
    EXPECT_EQ(fpga.value("sha256").toString(), "bb");
    EXPECT_EQ(QJsonDocument::fromJson(events.at(1)).object().value("sha256").toString(), "bb");
}

// Both images belong to slot 1, so a hash looked up by slot alone would be the same for both jobs.
// The path in the job decides between them.
TEST(UpdateReportTest, TwoImagesOfOneSlotForDifferentDeviceTypesEachKeepTheirSha256) {
    const std::vector<PlannedImage> images = {
        {1, "/images/arm-1285.bin", std::make_shared<const std::vector<uint8_t>>(3, 0), "aa"},
        {1, "/images/arm-1286.bin", std::make_shared<const std::vector<uint8_t>>(4, 0), "bb"}};
    Captured out;
    JsonReporter reporter(out.File());
    reporter.Planned(images, {"h:1", "h:2"});
    for (size_t i = 0; i < images.size(); ++i) {
        FwJob job = Job(1, true);
        job.SetImagePath(images[i].path);
        reporter.JobStarted("h:" + std::to_string(i + 1), job);
    }
    const QList<QByteArray> events = QByteArray::fromStdString(out.Text()).split('\n');
    // Event 0 is the plan; the two job starts follow in the order they were made.
    EXPECT_EQ(QJsonDocument::fromJson(events.at(1)).object().value("sha256").toString(), "aa");
    EXPECT_EQ(QJsonDocument::fromJson(events.at(2)).object().value("sha256").toString(), "bb");
}

TEST(UpdateReportTest, JsonProgressOnlyOnANewPhaseOrPercent) {
    Captured out;
    JsonReporter reporter(out.File());
    FwProgress progress;
    progress.phase = FwPhase::kUploading;
    progress.totalBytes = 1000;
    // Of 1000 bytes, 0, 4 and 9 all round down to 0 %, 10 is 1 % and 1000 is 100 %. The second and
    // third calls bring nothing new, so five calls give three events.
    for (uint32_t sent : {0u, 4u, 9u, 10u, 1000u}) {
        progress.bytesSent = sent;
        reporter.JobProgress("h:1", Job(1, false), progress);
    }
    int events = 0;
    std::string percents;
    for (const QByteArray& line : QByteArray::fromStdString(out.Text()).split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            EXPECT_EQ(event.value("event").toString(), "progress");
            EXPECT_EQ(event.value("slot").toString(), "ARM");
            percents += std::to_string(event.value("percent").toInt()) + " ";
            ++events;
        }
    }
    EXPECT_EQ(events, 3);
    EXPECT_EQ(percents, "0 1 100 ");
}

// Jobs are indexed by slot, and a slot without an image keeps kNoSlot. With images for slots 0 and
// 2, slot 2 is the highest and alone carries the last-slot mark. The second device is the one
// checked, which shows that the images reach more than the first and that each device keeps its
// own host and port.
TEST(UpdatePlanTest, EveryDeviceGetsTheImagesWithTheHighestAsLastSlot) {
    const testsupport::TempFolder folder("zel_cli_plan");
    const std::filesystem::path& dir = folder.Path();
    std::ofstream(dir / "bios.bin") << "b";
    std::ofstream(dir / "dsp.bin") << "d";
    const std::filesystem::path before = std::filesystem::current_path();
    // The command names its images relative to the working folder, so the test moves there. The
    // plan must hold full paths, with the "./" of the second name removed.
    std::filesystem::current_path(dir);

    CliCommand command;
    command.verb = CliVerb::kUpdate;
    command.devices = {{"10.0.0.1", "6666"}, {"10.0.0.2", "7000"}};
    command.images[0] = "bios.bin";
    command.images[2] = "./dsp.bin";
    const UpdatePlan plan = PlanUpdate(command);

    ASSERT_EQ(plan.refusal, "");
    ASSERT_EQ(plan.devices.size(), 2u);
    const FwJobs& jobs = plan.devices[1].jobs;
    EXPECT_EQ(plan.devices[1].label, "10.0.0.2:7000");
    EXPECT_EQ(jobs[0].slot, 0);
    EXPECT_EQ(jobs[0].ImagePath(), (dir / "bios.bin").string());
    EXPECT_EQ(jobs[0].isLastSlot, 0);
    EXPECT_EQ(jobs[1].slot, FwJob::kNoSlot);
    EXPECT_EQ(jobs[2].ImagePath(), (dir / "dsp.bin").string());
    EXPECT_EQ(jobs[2].isLastSlot, 1);
    EXPECT_EQ(jobs[2].port, 7000);
    EXPECT_EQ(jobs[2].Host(), "10.0.0.2");

    command.images[3] = (dir / "fpga*.bin").string();  // no wildcard lookup from the command line
    // This file would match the pattern, so the refusal shows that the name is taken literally.
    std::ofstream(dir / "fpga1.bin") << "f";
    EXPECT_EQ(PlanUpdate(command).refusal, "--fpga: file not found: " + command.images[3]);
    // The working folder belongs to the whole process, so it is put back for later tests and
    // before the temporary folder is removed.
    std::filesystem::current_path(before);
}

// The first call creates the file and the second adds to it; had it started the file anew, the
// length check would fail.
TEST(LogWriterTest, AppendsStampedLinesToTheNamedFile) {
    const testsupport::TempFolder folder("zel_cli_log");
    const std::filesystem::path path = folder.File("update.log");
    AppendLogLine(path.string(), "S/N:1 (IP:h) - ARM - update OK");
    AppendLogLine(path.string(), "S/N:1 (IP:h) - DSP - update FAILED");
    // Opened as binary so that the carriage returns reach the comparison unchanged.
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Each line has a stamp of 22 characters, its text of 30 or 34, and two characters for the
    // line end: 44 + 64 + 4 = 112.
    ASSERT_EQ(text.size(), 2 * 22 + 30 + 34 + 4u) << text;
    // Starts after the first stamp and takes the 30 characters of text with the carriage return
    // and line feed. The stamp itself changes with the time, so only its length is checked.
    EXPECT_EQ(text.substr(22, 32), "S/N:1 (IP:h) - ARM - update OK\r\n");
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
