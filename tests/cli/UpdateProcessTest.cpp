/*
 * Runs zel-fwupdate update as a process against simulated devices and judges it by what a caller
 * sees: exit status, log texts, printed lines and JSON events. StartSim() yields the devices'
 * ports, RunCli() starts the command with images from MakeImage(), and Wait() has to return before
 * the log and the complete output are checked. The statuses expected here are 0 for success, 1 for
 * a failed device, 2 for refused input and 130 after SIGINT.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// 1048576 bytes, the largest BIOS image accepted; the refusal test goes one byte above it.
constexpr size_t kSlotBoundBios = 0x100000;

TEST_F(UpdateProcessTest, TwoImagesSucceedWithLogLinesAndJsonEvents) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--serial-no", "123.456789"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string device = "127.0.0.1:" + std::to_string(ports[0]);
    auto cli = RunCli({"update", "--host", device, "--dsp", MakeImage("dsp.bin", 1000), "--arm",
                       MakeImage("arm.bin", 500), "--json", "--no-reboot", "--log", Log()});
    ASSERT_EQ(cli->Wait(), 0) << cli->Errors();

    // DSP stands first on the command line, yet ARM is logged first: the order of the slots does
    // not follow the order of the options. The plan and the job events below must show the same
    // order.
    EXPECT_EQ(LogTexts(ReadText(Log())),
              (std::vector<std::string>{"S/N:123.456789 (IP:127.0.0.1) - ARM - update OK",
                                        "S/N:123.456789 (IP:127.0.0.1) - DSP - update OK"}));

    std::vector<std::string> planned;
    std::vector<std::string> starts;
    std::vector<std::string> ends;
    int uploads_complete = 0;
    QJsonObject summary;
    for (const QJsonObject& event : JsonLines(cli->Output())) {
        const QString name = event.value("event").toString();
        // Plan and summary concern the whole run; any other event must name its device with the
        // port, since a reader of a parallel run could not assign it otherwise.
        EXPECT_TRUE(name == "summary" || name == "plan" ||
                    event.value("device").toString().toStdString() == device);
        if (name == "plan") {
            for (const QJsonValue& image : event.value("images").toArray()) {
                planned.push_back(image.toObject().value("slot").toString().toStdString() + " " +
                                  std::to_string(image.toObject().value("bytes").toInt()) + " " +
                                  image.toObject().value("sha256").toString().toStdString());
            }
        } else if (name == "job_start") {
            starts.push_back(event.value("slot").toString().toStdString());
        } else if (name == "job_end") {
            ends.push_back(event.value("slot").toString().toStdString() + " " +
                           event.value("result").toString().toStdString() + " " +
                           event.value("serial_no").toString().toStdString());
        } else if (name == "progress" && event.value("phase").toString() == "uploading" &&
                   event.value("percent").toInt() == 100) {
            // Counts the events at 100 percent of the uploading phase. The total of 2 checked
            // below means one per image: neither left out nor repeated.
            ++uploads_complete;
        } else if (name == "summary") {
            summary = event;
        }
    }
    // As sha256sum prints them for the two files.
    EXPECT_EQ(planned, (std::vector<std::string>{
                           "ARM 500 2511b4a005eca74438d6cd3db2cf3a7430bba7009169853cad003f2c7ebbae56",
                           "DSP 1000 095ecb62e30793ab4b954cd6a0586d0cc91f7ea5b1332694d8da780e98676d78"}));
    EXPECT_EQ(starts, (std::vector<std::string>{"ARM", "DSP"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"ARM OK 123.456789", "DSP OK 123.456789"}));
    EXPECT_EQ(uploads_complete, 2);
    // With no device in the summary, at(0) yields an undefined value and so an empty object: the
    // checks below then fail instead of crashing.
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
    // The comparison is with the complete list, so the DSP image, which was never begun, must not
    // get a line of its own, not even as failed.
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update FAILED"});
    EXPECT_NE(cli->Output().find("ARM: ZEL-Error : -11"), std::string::npos) << cli->Output();
    EXPECT_EQ(cli->Output().find(" DSP: "), std::string::npos) << "the failure ends the device's batch";
}

TEST_F(UpdateProcessTest, AFleetRunsInParallelAndOneFailingDeviceStopsNoOther) {
    const std::vector<int> good = StartSim({"--flash-ms", "0", "--devices", "3"});
    const std::vector<int> bad =
        StartSim({"--flash-ms", "0", "--serial-no", "009.000009", "--nack", "2000002:5"});
    ASSERT_EQ(good.size(), 3u);
    ASSERT_EQ(bad.size(), 1u);
    std::vector<std::string> arguments = {
        "update", "--parallel", "4", "--fpga", MakeImage("fpga.bin", 2000), "--log", Log(), "--reboot"};
    // The failing device is placed second, so that devices listed after it must still be updated.
    // Four devices with --parallel 4 can all run at once.
    for (int port : {good[0], bad[0], good[1], good[2]}) {
        arguments.insert(arguments.end(), {"--host", "127.0.0.1:" + std::to_string(port)});
    }
    auto cli = RunCli(arguments);
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();

    std::vector<std::string> texts = LogTexts(ReadText(Log()));
    // Devices running in parallel finish in no fixed order, so the lines are sorted before they
    // are compared.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - FPGA - update OK",
                                               "S/N:005.000002 (IP:127.0.0.1) - FPGA - update OK",
                                               "S/N:005.000003 (IP:127.0.0.1) - FPGA - update OK",
                                               "S/N:009.000009 (IP:127.0.0.1) - FPGA - update FAILED"}));
    const std::string& out = cli->Output();
    EXPECT_NE(out.find("127.0.0.1:" + std::to_string(bad[0]) + "  S/N:009.000009  FAILED (FPGA)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("devices: 3 updated, 1 failed, 0 unknown,"), std::string::npos) << out;
    // --reboot: each device that took its images is told to reboot, and says so.
    for (int port : good) {
        const std::string device = "127.0.0.1:" + std::to_string(port);
        EXPECT_NE(out.find("\n" + device + ": rebooting\n"), std::string::npos) << out;
        // The search stops before the last digit because the three serial numbers, 005.000001 to
        // 005.000003, differ only there.
        EXPECT_NE(out.find(device + "  S/N:005.00000"), std::string::npos) << out;
    }
    // --reboot holds for the whole run, but a device whose image failed must not be told to
    // reboot.
    EXPECT_EQ(out.find("127.0.0.1:" + std::to_string(bad[0]) + ": rebooting"), std::string::npos) << out;
    EXPECT_NE(out.find("  OK, rebooted (FPGA)"), std::string::npos) << out;
    EXPECT_EQ(out.find("device(s) updated"), std::string::npos) << "one counts line: " << out;
}

TEST_F(UpdateProcessTest, SigintDuringTheUploadCancelsWithoutFinishItem) {
    const std::string journal = (dir_ / "journal.jsonl").string();
    const std::vector<int> ports =
        StartSim({"--flash-ms", "0", "--ack-delay-ms", "20", "--journal", journal});
    ASSERT_EQ(ports.size(), 1u);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm",
                       MakeImage("arm.bin", 100000), "--json", "--log", Log()});
    std::string line;
    // The comma ends the number: without it "percent":1 would match 10 or 100 as well. Waiting for
    // this line makes sure that data is already flowing when the signal is sent.
    ASSERT_TRUE(cli->WaitForLine("\"percent\":1,", line)) << cli->Output();
    cli->Signal(SIGINT);
    EXPECT_EQ(cli->Wait(), 130) << cli->Errors();

    // An interrupted image is logged as FAILED, so the log does not stay silent about a device
    // left with part of an upload.
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update FAILED"});
    EXPECT_NE(cli->Output().find("\"interrupted\":true"), std::string::npos);
    // The simulators are let go before the journal is read: that an entry is absent means
    // something only when no more can follow.
    sims_.clear();
    const std::string entries = ReadText(journal);
    // This check gives the next one its weight: an empty journal would also hold no finish item.
    EXPECT_NE(entries.find("\"data_id\":2000007"), std::string::npos) << "chunks went out";
    EXPECT_EQ(entries.find("\"data_id\":2000004"), std::string::npos) << "no finish item";
}

TEST_F(UpdateProcessTest, SerialLineUpdatesTheDeviceOnIt) {
    const std::string line = StartSimOnSerialLine({"--flash-ms", "0"});
    // An empty name means there is no serial line to run on.
    ASSERT_FALSE(line.empty());
    // The rate alone, and the whole setting with the flow control.
    const std::vector<std::vector<std::string>> settings = {{"--baud", "115200"},
                                                            {"--line", "57600,8N2", "--flow", "none"}};
    // Both runs meet the same simulator, so the second also shows that a device can be updated
    // again after the line was closed and opened with another setting.
    for (const std::vector<std::string>& setting : settings) {
        std::vector<std::string> words = {"update",      "--serial", line, "--arm", MakeImage("arm.bin", 700),
                                          "--no-reboot", "--log",    Log()};
        words.insert(words.end(), setting.begin(), setting.end());
        auto cli = RunCli(words);
        ASSERT_EQ(cli->Wait(), 0) << cli->Errors() << cli->Output();
        EXPECT_NE(cli->Output().find("connecting to:\"" + line + "\""), std::string::npos) << cli->Output();
    }
    // Two equal lines, one per run: the second run adds to the log instead of replacing it. On a
    // serial line its path stands where the address would be.
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>(2, "S/N:005.000001 (IP:" + line + ") - ARM - update OK"));
}

TEST_F(UpdateProcessTest, DeviceUsingEveryProtocolFreedomIsUpdated) {
    // Its own frame counter, its own values in the status record's free words and in the echoed
    // fields of its answers, the last chunk counted late: all the protocol leaves to the device.
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--own-sequence", "200", "--fill-free-words",
                                             "--echoed-fields", "own", "--late-count-ms", "300"});
    ASSERT_EQ(ports.size(), 1u);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm",
                       MakeImage("arm.bin", 700), "--no-reboot", "--log", Log()});
    ASSERT_EQ(cli->Wait(), 0) << cli->Errors() << cli->Output();
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update OK"});
}

// A command line to refuse: the words that follow the common start, and a part of the error text
// that must name what is wrong.
struct BadUpdate {
    std::vector<std::string> words;
    std::string names;
};

// A regular file this process cannot read, for all its rights: a mode without read access
// holds for a user; root reads anything but a kernel file that is write-only even for it.
std::string UnreadableFile(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / "unreadable.bin";
    std::ofstream(file) << "image";
    std::filesystem::permissions(file, std::filesystem::perms::none);
    // access() tells whether the mode really keeps this process out. For a user it fails and the
    // new file serves; root passes in spite of the empty mode, so the kernel's write-only file is
    // taken instead.
    return access(file.c_str(), R_OK) != 0 ? file.string() : "/proc/sys/vm/compact_memory";
}

// Builds one input of each bad kind, then runs the command once per case. Each run must end with
// 2, and the log must not exist after the last one, which shows that no case came as far as
// updating.
TEST_F(UpdateProcessTest, BadInputIsRefusedBeforeAnythingRuns) {
    const std::string arm = MakeImage("arm.bin", 10);
    const std::string big = MakeImage("big.bin", kSlotBoundBios + 1);
    const std::string empty = MakeImage("empty.bin", 0);
    const std::string fifo = (dir_ / "fifo.bin").string();
    // Opening a FIFO for reading normally blocks until a writer comes, so the command has to look
    // at the file's type first; otherwise this case would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = (dir_ / "loop.bin").string();
    // The two links point at each other, so following either never ends. A link may be made before
    // its target exists, which is why the first call works.
    std::filesystem::create_symlink(dir_ / "loop2.bin", loop);
    std::filesystem::create_symlink(loop, dir_ / "loop2.bin");
    // 40 GB that take no room: the bound is checked on the size alone, nothing is read.
    const std::string huge = (dir_ / "huge.bin").string();
    std::ofstream(huge).close();
    // 40 * 2^30 is 42949672960, the number the message must show. It does not fit in 32 bits,
    // hence the uint64_t.
    std::filesystem::resize_file(huge, uint64_t{40} << 30);
    const std::string unreadable = UnreadableFile(dir_);
    const std::string hosts = (dir_ / "hosts.txt").string();
    std::ofstream(hosts) << "# fleet\n127.0.0.1:1\n127.0.0.1 6666\n";
    const std::vector<BadUpdate> cases = {
        {{"--host", "127.0.0.1:1", "--arm", arm, "--dsp", (dir_ / "missing.bin").string()},
         "--dsp: file not found: " + (dir_ / "missing.bin").string()},
        {{"--host", "127.0.0.1:1", "--bios", big},
         "image too large: \"" + big + "\" has 1048577 bytes, the BIOS image may have at most 1048576 bytes"},
        {{"--host", "127.0.0.1:1", "--fpga", huge},
         "image too large: \"" + huge + "\" has 42949672960 bytes, the FPGA image may have at most"},
        {{"--host", "127.0.0.1:1", "--arm", empty}, "--arm: empty image: " + empty + " has no bytes"},
        {{"--host", "127.0.0.1:1", "--dsp", dir_.string()},
         "--dsp: not a file but a directory: " + dir_.string()},
        {{"--host", "127.0.0.1:1", "--arm", fifo}, "--arm: not a file but a FIFO (named pipe): " + fifo},
        {{"--host", "127.0.0.1:1", "--arm", "/dev/null"}, "--arm: not a file but a device node: /dev/null"},
        {{"--host", "127.0.0.1:1", "--arm", loop}, "--arm: symbolic link loop: " + loop},
        {{"--host", "127.0.0.1:1", "--arm", unreadable},
         "--arm: cannot read " + unreadable + ": Permission denied"},
        {{"--host", "127.0.0.1:1", "--arm", arm, "--arm", big}, "--arm given 2 times"},
        {{"--hosts-file", hosts, "--arm", arm},
         "--hosts-file: " + hosts + ":3: \"127.0.0.1 6666\" is not HOST[:PORT]"},
        {{"--host", "127.0.0.1:1", "--host", "127.1:0001", "--arm", arm},
         "the device 127.0.0.1:1 (--host) is listed again as 127.1:0001 (--host)"},
        {{"--host", "[::1]:6666", "--arm", arm},
         "\"[::1]:6666\" is an IPv6 address; devices are reached over IPv4 only"},
        {{"--host", "127.0.0.1", "--host", "127.0.0.1:70000", "--arm", arm}, "invalid port: 70000"},
        {{"--host", "127.0.0.1", "--port", "-1", "--arm", arm}, "invalid port: -1"},
        {{"--serial", (dir_ / "ttyNone").string(), "--arm", arm},
         "serial line not found: " + (dir_ / "ttyNone").string()},
        {{"--serial", arm, "--arm", arm}, "not a serial line: " + arm},
        {{"--serial", "/dev/null", "--baud", "12345", "--arm", arm},
         "--baud: 12345 is not a rate the serial line supports"},
        {{"--serial", "/dev/null", "--arm", arm}, "not a serial line: /dev/null is no terminal device"},
        {{"--host", "127.0.0.1:0", "--arm", arm}, "--host: invalid port: 0 (no device listens on port 0)"},
        {{"--host", "127.0.0.1", "--port", "0", "--arm", arm}, "--host: invalid port: 0"},
        {{"--host", ".", "--arm", arm},
         "--host: \".\" is not HOST[:PORT]: a host has at least one letter or digit"},
        {{"--host", "http://10.0.0.1:6666", "--arm", arm},
         "--host: \"http://10.0.0.1:6666\" is not HOST[:PORT]: it has more than one ':'"},
    };
    for (const BadUpdate& bad : cases) {
        // The same log path is passed in every case, so the single check after the loop covers
        // them all.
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
    // One second is enough: the simulated device never reports completion, so only the timeout can
    // end the run, and the test stays short.
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm", arm,
                       "--no-reboot", "--flash-timeout", "1", "--log", Log()});
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();
    EXPECT_NE(cli->Output().find("flashing not completed within 1 s"), std::string::npos) << cli->Output();
    // Running out of time counts as a failure of the image, with exit status 1 and the usual
    // FAILED line.
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update FAILED"});

    // A timeout that is no number is a usage error: status 2, not 1. No simulator is needed, as
    // the command must stop before it connects.
    auto bad = RunCli({"update", "--host", "127.0.0.1:1", "--arm", arm, "--flash-timeout", "soon"});
    EXPECT_EQ(bad->Wait(), 2);
    EXPECT_NE(bad->Errors().find("--flash-timeout: \"soon\" is not a number from 0 to 86400"),
              std::string::npos)
        << bad->Errors();
}

}  // namespace
}  // namespace clitest
