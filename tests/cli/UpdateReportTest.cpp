#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/JsonReporter.h"
#include "cli/LineReporter.h"
#include "cli/LogWriter.h"
#include "cli/TerminalReporter.h"
#include "cli/UpdatePlan.h"

namespace {

// What a reporter wrote to its file.
class Captured {
public:
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    std::FILE* File() { return file_; }
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

private:
    std::FILE* file_;
};

FwJob Job(int32_t slot, bool succeeded) {
    FwJob job;
    job.slot = slot;
    job.succeeded = succeeded ? 1 : 0;
    std::snprintf(job.serialNo, sizeof(job.serialNo), "005.000001");
    job.SetImagePath("/images/arm.bin");
    return job;
}

TEST(UpdateReportTest, LiveLineShowsSlotPhaseBarPercentRateAndTimeLeft) {
    FwProgress progress;
    progress.phase = FwPhase::kUploading;
    progress.bytesSent = 5000;
    progress.totalBytes = 20000;
    EXPECT_EQ(LiveLine("ARM", progress, 2.0),
              "ARM   uploading   [#####...............]  25%  2.5 kB/s  0:06 left");
    progress.phase = FwPhase::kFlashing;
    progress.bytesSent = 20000;
    EXPECT_EQ(LiveLine("FPGA", progress, 0.0), "FPGA  flashing    [####################] 100%");
}

TEST(UpdateReportTest, TerminalHoldsItsLinesWhileAQuestionIsOpen) {
    Captured out;
    TerminalReporter reporter(out.File());
    reporter.JobStarted("h:1", Job(1, true));
    reporter.JobStarted("h:2", Job(2, true));
    reporter.QuestionOpened();
    const size_t before = out.Text().size();
    reporter.JobEnded("h:2", Job(2, true));
    EXPECT_EQ(out.Text().size(), before) << "nothing drawn under the question";
    reporter.QuestionClosed();
    const std::string after = out.Text().substr(before);
    EXPECT_EQ(after.rfind("\r\x1b[J", 0), 0u) << "no cursor moves over the question";
    EXPECT_NE(after.find("h:2 DSP: update OK (S/N:005.000001)\nh:1  ARM   loading"), std::string::npos)
        << after;
}

TEST(UpdateReportTest, LinesPrefixTheDeviceAndQuietKeepsOnlyFailures) {
    for (const bool quiet : {false, true}) {
        Captured out;
        LineReporter reporter(out.File(), quiet);
        reporter.JobStarted("h:1", Job(1, true));
        reporter.JobMessage("h:1", Job(1, true), "loading file:\"/images/arm.bin\"");
        reporter.JobEnded("h:1", Job(1, true));
        reporter.JobEnded("h:2", Job(3, false));
        reporter.Summary({{"h:1", "005.000001", DeviceOutcome::kOk, "ARM"},
                          {"h:2", "", DeviceOutcome::kFailed, "FPGA"},
                          {"h:3", "", DeviceOutcome::kNotRun, ""}},
                         true);
        const std::string progress =
            quiet ? "" : "h:1 ARM: loading file:\"/images/arm.bin\"\nh:1 ARM: update OK (S/N:005.000001)\n";
        EXPECT_EQ(out.Text(), progress +
                                  "h:2 FPGA: update FAILED (S/N:005.000001)\n"
                                  "summary:\n"
                                  "  h:1  S/N:005.000001  OK (ARM)\n"
                                  "  h:2  S/N:-  FAILED (FPGA)\n"
                                  "  h:3  S/N:-  NOT RUN\n"
                                  "1 of 3 device(s) updated, interrupted\n");
    }
}

TEST(UpdateReportTest, JsonProgressOnlyOnANewPhaseOrPercent) {
    Captured out;
    JsonReporter reporter(out.File());
    FwProgress progress;
    progress.phase = FwPhase::kUploading;
    progress.totalBytes = 1000;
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

TEST(UpdatePlanTest, EveryDeviceGetsTheImagesWithTheHighestAsLastSlot) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "zel_cli_plan";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bios.bin") << "b";
    std::ofstream(dir / "dsp.bin") << "d";
    const std::filesystem::path before = std::filesystem::current_path();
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
    std::ofstream(dir / "fpga1.bin") << "f";
    EXPECT_EQ(PlanUpdate(command).refusal, "file not found: " + command.images[3]);
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
}

TEST(LogWriterTest, AppendsStampedLinesToTheNamedFile) {
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "zel_cli_log.log";
    std::filesystem::remove(path);
    AppendLogLine(path.string(), "S/N:1 (IP:h) - ARM - update OK");
    AppendLogLine(path.string(), "S/N:1 (IP:h) - DSP - update FAILED");
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), 2 * 22 + 30 + 34 + 4u) << text;
    EXPECT_EQ(text.substr(22, 32), "S/N:1 (IP:h) - ARM - update OK\r\n");
    EXPECT_EQ(text.back(), '\n');
    std::filesystem::remove(path);
}

}  // namespace
