#include <signal.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

constexpr size_t kSlotBoundBios = 0x100000;

std::vector<QJsonObject> JsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return objects;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "[YYYY-MM-DD hh:mm:ss] " with digits where the pattern has 9.
bool HasStamp(const std::string& line) {
    const std::string pattern = "[9999-99-99 99:99:99] ";
    if (line.size() < pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (pattern[i] == '9' ? !digit : line[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// The log's lines without their time stamps, which must have the desktop tool's form.
std::vector<std::string> LogTexts(const std::string& log) {
    constexpr size_t kStampChars = 22;
    std::vector<std::string> texts;
    for (const std::string& line : Lines(log)) {
        EXPECT_TRUE(HasStamp(line) && line.back() == '\r') << line;
        texts.push_back(line.size() > kStampChars ? line.substr(kStampChars, line.size() - kStampChars - 1)
                                                  : line);
    }
    return texts;
}

class UpdateProcessTest : public CliProcessTest {
protected:
    std::string Log() const { return (dir_ / "update.log").string(); }
};

TEST_F(UpdateProcessTest, TwoImagesSucceedWithLogLinesAndJsonEvents) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--serial-no", "123.456789"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string device = "127.0.0.1:" + std::to_string(ports[0]);
    auto cli = RunCli({"update", "--host", device, "--dsp", MakeImage("dsp.bin", 1000), "--arm",
                       MakeImage("arm.bin", 500), "--json", "--no-reboot", "--log", Log()});
    ASSERT_EQ(cli->Wait(), 0) << cli->Errors();

    EXPECT_EQ(LogTexts(ReadText(Log())),
              (std::vector<std::string>{"S/N:123.456789 (IP:127.0.0.1) - ARM - update OK",
                                        "S/N:123.456789 (IP:127.0.0.1) - DSP - update OK"}));

    std::vector<std::string> starts;
    std::vector<std::string> ends;
    int uploads_complete = 0;
    QJsonObject summary;
    for (const QJsonObject& event : JsonLines(cli->Output())) {
        const QString name = event.value("event").toString();
        EXPECT_TRUE(name == "summary" || event.value("device").toString().toStdString() == device);
        if (name == "job_start") {
            starts.push_back(event.value("slot").toString().toStdString());
        } else if (name == "job_end") {
            ends.push_back(event.value("slot").toString().toStdString() + " " +
                           event.value("result").toString().toStdString() + " " +
                           event.value("serial_no").toString().toStdString());
        } else if (name == "progress" && event.value("phase").toString() == "uploading" &&
                   event.value("percent").toInt() == 100) {
            ++uploads_complete;
        } else if (name == "summary") {
            summary = event;
        }
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"ARM", "DSP"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"ARM OK 123.456789", "DSP OK 123.456789"}));
    EXPECT_EQ(uploads_complete, 2);
    const QJsonObject result = summary.value("devices").toArray().at(0).toObject();
    EXPECT_EQ(result.value("result").toString(), "OK");
    EXPECT_EQ(result.value("serial_no").toString(), "123.456789");
    EXPECT_FALSE(summary.value("interrupted").toBool());
}

TEST_F(UpdateProcessTest, ADeviceErrorFailsTheBatchWithExitOne) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--device-error", "-11@50"});
    ASSERT_EQ(ports.size(), 1u);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm",
                       MakeImage("arm.bin", 5000), "--dsp", MakeImage("dsp.bin", 100), "--log", Log()});
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update FAILED"});
    EXPECT_NE(cli->Output().find("ARM: ZEL-Error : -11"), std::string::npos) << cli->Output();
    EXPECT_EQ(cli->Output().find("DSP"), std::string::npos) << "the failure ends the device's batch";
}

TEST_F(UpdateProcessTest, AFleetRunsInParallelAndOneFailingDeviceStopsNoOther) {
    const std::vector<int> good = StartSim({"--flash-ms", "0", "--devices", "3"});
    const std::vector<int> bad =
        StartSim({"--flash-ms", "0", "--serial-no", "009.000009", "--nack", "2000002:5"});
    ASSERT_EQ(good.size(), 3u);
    ASSERT_EQ(bad.size(), 1u);
    std::vector<std::string> arguments = {
        "update", "--parallel", "4", "--fpga", MakeImage("fpga.bin", 2000), "--log", Log(), "--reboot"};
    for (int port : {good[0], bad[0], good[1], good[2]}) {
        arguments.insert(arguments.end(), {"--host", "127.0.0.1:" + std::to_string(port)});
    }
    auto cli = RunCli(arguments);
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();

    std::vector<std::string> texts = LogTexts(ReadText(Log()));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - FPGA - update OK",
                                               "S/N:005.000002 (IP:127.0.0.1) - FPGA - update OK",
                                               "S/N:005.000003 (IP:127.0.0.1) - FPGA - update OK",
                                               "S/N:009.000009 (IP:127.0.0.1) - FPGA - update FAILED"}));
    const std::string& out = cli->Output();
    EXPECT_NE(out.find("127.0.0.1:" + std::to_string(bad[0]) + "  S/N:009.000009  FAILED (FPGA)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("3 of 4 device(s) updated"), std::string::npos) << out;
}

TEST_F(UpdateProcessTest, SigintDuringTheUploadCancelsWithoutFinishItem) {
    const std::string journal = (dir_ / "journal.jsonl").string();
    const std::vector<int> ports =
        StartSim({"--flash-ms", "0", "--ack-delay-ms", "20", "--journal", journal});
    ASSERT_EQ(ports.size(), 1u);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm",
                       MakeImage("arm.bin", 100000), "--json", "--log", Log()});
    std::string line;
    ASSERT_TRUE(cli->WaitForLine("\"percent\":1,", line)) << cli->Output();
    cli->Signal(SIGINT);
    EXPECT_EQ(cli->Wait(), 130) << cli->Errors();

    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update FAILED"});
    EXPECT_NE(cli->Output().find("\"interrupted\":true"), std::string::npos);
    sims_.clear();
    const std::string entries = ReadText(journal);
    EXPECT_NE(entries.find("\"data_id\":2000007"), std::string::npos) << "chunks went out";
    EXPECT_EQ(entries.find("\"data_id\":2000004"), std::string::npos) << "no finish item";
}

TEST_F(UpdateProcessTest, SerialLineUpdatesTheDeviceOnIt) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--serial", "pty"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string announced = sims_.back()->ReadLine();  // "serial line on PATH (device 0)"
    const std::string prefix = "serial line on ";
    ASSERT_EQ(announced.rfind(prefix, 0), 0u) << announced;
    const std::string line =
        announced.substr(prefix.size(), announced.find(' ', prefix.size()) - prefix.size());
    auto cli = RunCli({"update", "--serial", line, "--baud", "115200", "--arm", MakeImage("arm.bin", 700),
                       "--no-reboot", "--log", Log()});
    ASSERT_EQ(cli->Wait(), 0) << cli->Errors() << cli->Output();
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:" + line + ") - ARM - update OK"});
    EXPECT_NE(cli->Output().find("connecting to:\"" + line + "\""), std::string::npos) << cli->Output();
}

struct BadUpdate {
    std::vector<std::string> words;
    std::string names;
};

TEST_F(UpdateProcessTest, BadInputIsRefusedBeforeAnythingRuns) {
    const std::string arm = MakeImage("arm.bin", 10);
    const std::string big = MakeImage("big.bin", kSlotBoundBios + 1);
    const std::vector<BadUpdate> cases = {
        {{"--host", "127.0.0.1:1", "--arm", arm, "--dsp", (dir_ / "missing.bin").string()},
         "file not found: " + (dir_ / "missing.bin").string()},
        {{"--host", "127.0.0.1:1", "--bios", big},
         "image too large: \"" + big + "\" has 1048577 bytes, the BIOS image may have at most 1048576 bytes"},
        {{"--host", "127.0.0.1", "--host", "127.0.0.1:70000", "--arm", arm}, "invalid port: 70000"},
        {{"--host", "127.0.0.1", "--port", "-1", "--arm", arm}, "invalid port: -1"},
        {{"--serial", (dir_ / "ttyNone").string(), "--arm", arm},
         "serial line not found: " + (dir_ / "ttyNone").string()},
        {{"--serial", arm, "--arm", arm}, "not a serial line: " + arm},
        {{"--serial", "/dev/null", "--baud", "12345", "--arm", arm},
         "--baud: 12345 is not a rate the serial line supports"},
    };
    for (const BadUpdate& bad : cases) {
        std::vector<std::string> words = {"update", "--log", Log()};
        words.insert(words.end(), bad.words.begin(), bad.words.end());
        auto cli = RunCli(words);
        EXPECT_EQ(cli->Wait(), 2) << bad.names;
        EXPECT_NE(cli->Errors().find(bad.names), std::string::npos) << cli->Errors();
    }
    EXPECT_FALSE(std::filesystem::exists(Log())) << "nothing ran, nothing was logged";
}

TEST_F(UpdateProcessTest, FlashTimeoutFailsADeviceThatNeverCompletes) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--never-complete"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string arm = MakeImage("arm.bin", 1000);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm", arm,
                       "--no-reboot", "--flash-timeout", "1", "--log", Log()});
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();
    EXPECT_NE(cli->Output().find("flashing not completed within 1 s"), std::string::npos) << cli->Output();
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update FAILED"});

    auto bad = RunCli({"update", "--host", "127.0.0.1:1", "--arm", arm, "--flash-timeout", "soon"});
    EXPECT_EQ(bad->Wait(), 2);
    EXPECT_NE(bad->Errors().find("--flash-timeout: \"soon\" is not a number from 0 to 86400"),
              std::string::npos)
        << bad->Errors();
}

}  // namespace
}  // namespace clitest
