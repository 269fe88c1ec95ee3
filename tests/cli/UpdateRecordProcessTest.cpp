/*
 * Runs the zel-fwupdate program against simulated devices and checks what a run leaves behind: log
 * lines, state records, flashed bytes, output text and exit code. A test starts its simulators,
 * writes an image into the fixture's folder, waits for the program to end and only then reads the
 * files it wrote. The exit code tells the outcomes apart: 0 for a run whose records were kept, 2
 * for a request refused before a device is touched, 3 when a log line or the standard output could
 * not be written.
 */
#include <unistd.h>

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

// A file this process cannot write, for all its rights: a read-only mode holds for a user;
// root writes anything but a kernel attribute that is read-only even for it. Empty when
// neither is at hand.
std::string ReadOnlyFile(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / "read-only.log";
    std::ofstream(file).close();
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // Asks the kernel instead of trusting the mode just set: for root, access() grants W_OK
    // despite the read-only bits, and the file would then take the log line without an error.
    if (access(file.c_str(), W_OK) != 0) {
        return file.string();
    }
    const std::string kernel_attribute = "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size";
    return std::filesystem::exists(kernel_attribute) ? kernel_attribute : std::string();
}

// One way to lose the log: the path given to --log and the system's error text expected for it. An
// empty path means the machine offers no such file.
struct LostLog {
    const char* what;
    std::string log;
    std::string reason;
};

// A lost log does not undo the updates: both devices are still counted as updated, and only the
// exit code and standard error tell of the loss. The four cases share the same two simulators.
TEST_F(UpdateProcessTest, ALogLineThatCannotBeWrittenIsReportedAndEndsWithThree) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--devices", "2"});
    ASSERT_EQ(ports.size(), 2u);
    const std::string image = MakeImage("arm.bin", 300);
    // The first three paths fail when the file is opened. /dev/full opens normally and fails on
    // the write itself, so it covers an error that appears only once a line is written or flushed.
    const std::vector<LostLog> cases = {
        {"missing folder", (dir_ / "no-such-folder" / "update.log").string(), "No such file or directory"},
        {"a directory", dir_.string(), "Is a directory"},
        {"read-only file", ReadOnlyFile(dir_), "Permission denied"},
        {"full disk", "/dev/full", "No space left on device"},
    };
    for (const LostLog& lost : cases) {
        // A case that cannot be set up counts as a failure, so a missing read-only file never
        // passes unnoticed, and the other cases still run.
        if (lost.log.empty()) {
            ADD_FAILURE() << lost.what << ": no file at hand that this process cannot write";
            continue;
        }
        auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--host",
                           "127.0.0.1:" + std::to_string(ports[1]), "--arm", image, "--no-reboot", "--log",
                           lost.log});
        EXPECT_EQ(cli->Wait(), 3) << lost.what << cli->Errors();
        EXPECT_NE(cli->Output().find("devices: 2 updated, 0 failed"), std::string::npos)
            << lost.what << cli->Output();
        const std::string& errors = cli->Errors();
        const std::string told =
            "zel-fwupdate: cannot write the log file " + lost.log + ": " + lost.reason + "\n";
        // Two jobs lose their line, yet the message may come only once. If it is missing
        // altogether, first is npos, first + 1 wraps to 0 and the second search finds nothing
        // either, so only the first check fails.
        const size_t first = errors.find(told);
        EXPECT_NE(first, std::string::npos) << lost.what << errors;
        EXPECT_EQ(errors.find(told, first + 1), std::string::npos) << lost.what << ": told once";
        // The lines themselves survive on standard error.
        for (const char* serial_no : {"005.000001", "005.000002"}) {
            EXPECT_NE(errors.find("zel-fwupdate: not logged: S/N:" + std::string(serial_no) +
                                  " (IP:127.0.0.1) - ARM - update OK\n"),
                      std::string::npos)
                << lost.what << errors;
        }
    }
}

// Writes hostile text into the device as its serial number, then reads it back through get, info
// and update. In each form the control characters must come out as visible \x escapes, so a device
// can neither start a line of its own nor send the terminal a command.
TEST_F(UpdateProcessTest, DeviceTextCannotBreakOrSteerALine) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string host = "127.0.0.1:" + std::to_string(ports[0]);
    // Ten characters, the serial number's length: a forged line and a terminal escape.
    const std::string forged = "\r\nS/N:\x1b[2J";
    // The doubled backslashes make this the literal text \x0D and so on: the carriage return
    // becomes four visible characters.
    const std::string shown = "\\x0D\\x0AS/N:\\x1B[2J";
    auto set = RunCli({"set", "SERIAL_NO", "s/n=" + forged, "--host", host});
    ASSERT_EQ(set->Wait(), 0) << set->Errors();

    auto get = RunCli({"get", "SERIAL_NO", "--host", host});
    EXPECT_EQ(get->Wait(), 0);
    EXPECT_EQ(get->Output(), "s/n=" + shown + "\n");
    auto get_json = RunCli({"get", "SERIAL_NO", "--host", host, "--json"});
    EXPECT_EQ(get_json->Wait(), 0);
    // Parsing the JSON undoes JSON's own escapes. The value still equals the shown text, so the
    // control characters were replaced before the JSON was built.
    EXPECT_EQ(JsonLines(get_json->Output()).at(0).value("s/n").toString().toStdString(), shown);
    auto info = RunCli({"info", "--host", host});
    EXPECT_EQ(info->Wait(), 0);
    EXPECT_NE(info->Output().find("\nSERIAL_NO.s/n=" + shown + "\n"), std::string::npos) << info->Output();

    const std::string image = MakeImage("arm.bin", 300);
    auto lines = RunCli({"update", "--host", host, "--arm", image, "--no-reboot", "--log", Log()});
    EXPECT_EQ(lines->Wait(), 0) << lines->Errors();
    // Line feeds are left out of this check because they end the program's own lines; the exact
    // match below covers a forged one.
    EXPECT_EQ(lines->Output().find_first_of("\r\x1b"), std::string::npos) << lines->Output();
    EXPECT_NE(lines->Output().find(host + " ARM: update OK (S/N:" + shown + ")\n"), std::string::npos)
        << lines->Output();

    auto json = RunCli({"update", "--host", host, "--arm", image, "--no-reboot", "--log", Log(), "--json"});
    EXPECT_EQ(json->Wait(), 0) << json->Errors();
    std::vector<std::string> serial_nos;
    for (const QJsonObject& event : JsonLines(json->Output())) {
        ASSERT_FALSE(event.isEmpty()) << "every line is one JSON object:\n" << json->Output();
        if (event.value("event").toString() == "job_end") {
            serial_nos.push_back(event.value("serial_no").toString().toStdString());
        }
    }
    EXPECT_EQ(serial_nos, std::vector<std::string>{shown});

    // The plain run and the JSON run append to the same log, so two identical lines are expected,
    // and a raw line break in the serial number would have split them.
    const std::string line = "S/N:" + shown + " (IP:127.0.0.1) - ARM - update OK";
    EXPECT_EQ(LogTexts(ReadText(Log())), (std::vector<std::string>{line, line})) << "one line per job";
}

TEST_F(UpdateProcessTest, EveryDeviceGetsTheBytesReadOnceThoughTheFileChangesMeanwhile) {
    const std::filesystem::path flashed = dir_ / "flashed";
    // With --parallel 1 the three devices take turns, so the later ones are still waiting when the
    // file is overwritten. A program that read the image anew for each job would send them the
    // other content.
    const std::vector<int> ports =
        StartSim({"--flash-ms", "0", "--devices", "3", "--out-dir", flashed.string()});
    ASSERT_EQ(ports.size(), 3u);
    const std::string image = MakeImage("arm.bin", 3000);
    const std::string original = ReadText(image);
    std::vector<std::string> arguments = {"update", "--parallel",  "1",     "--arm", image,
                                          "--json", "--no-reboot", "--log", Log()};
    for (int port : ports) {
        arguments.insert(arguments.end(), {"--host", "127.0.0.1:" + std::to_string(port)});
    }
    auto cli = RunCli(arguments);
    std::string plan;
    // The plan is shown once the image is read: from then on the file no longer counts.
    ASSERT_TRUE(cli->WaitForLine("\"event\":\"plan\"", plan)) << cli->Errors();
    std::ofstream(image, std::ios::trunc) << "another image";
    EXPECT_EQ(cli->Wait(), 0) << cli->Errors();
    for (size_t device = 0; device < ports.size(); ++device) {
        // The simulator stores what each device received under the device's index and slot, which
        // allows a byte for byte comparison with the first content.
        EXPECT_EQ(ReadText(flashed / ("device" + std::to_string(device) + "-ARM.bin")), original)
            << "device " << device;
    }
}

// Options added to an otherwise valid update command, and the text its refusal must contain.
struct ClobberCase {
    std::vector<std::string> options;
    std::string refusal;
};

TEST_F(UpdateProcessTest, AnOutputThatWouldDestroyAnInputIsRefusedBeforeAnythingIsSent) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string image = MakeImage("arm.bin", 300);
    const std::string hosts = (dir_ / "fleet.txt").string();
    std::ofstream(hosts) << "127.0.0.1:" << ports[0] << "\n";
    // The link has another name and extension than the image, so comparing path texts would miss
    // that both are one file.
    std::filesystem::create_symlink(image, dir_ / "morning.md");
    const std::string link = (dir_ / "morning.md").string();
    const std::string state = (dir_ / "fleet.state").string();
    // The fifth case names one file for two outputs, and that file does not exist yet, so the
    // match cannot rest on existing files alone. The last case has no clash: a report whose folder
    // is missing is refused up front as well, unlike a log in a missing folder, which is reported
    // after the updates.
    const ClobberCase cases[] = {
        {{"--report", image}, "--report \"" + image + "\" is the same file as --arm \"" + image + "\""},
        {{"--log", image}, "--log \"" + image + "\" is the same file as --arm"},
        {{"--state", hosts}, "--state \"" + hosts + "\" is the same file as --hosts-file"},
        {{"--report", link}, "--report \"" + link + "\" is the same file as --arm"},
        {{"--state", state, "--report", state}, "--report \"" + state + "\" is the same file as --state"},
        {{"--report", (dir_ / "no-folder" / "r.md").string()}, "No such file or directory"},
    };
    const std::string original = ReadText(image);
    for (const ClobberCase& clobber : cases) {
        std::vector<std::string> arguments = {"update", "--hosts-file", hosts, "--arm", image, "--no-reboot"};
        arguments.insert(arguments.end(), clobber.options.begin(), clobber.options.end());
        // The case that tests --log brings its own; the others get the usual log, whose absence
        // afterwards shows that no job ran.
        if (std::find(arguments.begin(), arguments.end(), "--log") == arguments.end()) {
            arguments.insert(arguments.end(), {"--log", Log()});
        }
        auto cli = RunCli(arguments);
        EXPECT_EQ(cli->Wait(), 2) << clobber.refusal;
        EXPECT_NE(cli->Errors().find(clobber.refusal), std::string::npos) << cli->Errors();
        EXPECT_EQ(ReadText(image), original) << clobber.refusal;
        EXPECT_EQ(ReadText(hosts), "127.0.0.1:" + std::to_string(ports[0]) + "\n") << clobber.refusal;
        EXPECT_FALSE(std::filesystem::exists(Log())) << "nothing ran: " << clobber.refusal;
    }
}

// Runs zel-fwupdate under a shell that first points its standard output as redirect says.
std::unique_ptr<ChildProcess> RunRedirected(const std::string& redirect,
                                            const std::vector<std::string>& arguments) {
    // After -c and the script, the shell takes the next argument as $0, here the program's path,
    // and the rest as "$@", quoted so that arguments with spaces stay whole. exec replaces the
    // shell, so the exit code waited for is the program's own.
    std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" " + redirect, ZEL_FWUPDATE_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>("/bin/sh", all);
}

TEST_F(UpdateProcessTest, OutputThatCannotBeWrittenEndsWithThreeAndAClosedOutputSpoilsNoFile) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string host = "127.0.0.1:" + std::to_string(ports[0]);
    const std::string hosts = (dir_ / "fleet.txt").string();
    std::ofstream(hosts) << host << "\n";
    const std::string image = MakeImage("arm.bin", 300);
    const std::vector<std::vector<std::string>> commands = {
        {"info", "--hosts-file", hosts, "--csv"},
        {"update", "--host", host, "--arm", image, "--no-reboot", "--json", "--log", Log()},
        {"info", "--host", host},
    };
    for (const std::vector<std::string>& command : commands) {
        auto cli = RunRedirected(">/dev/full", command);
        EXPECT_EQ(cli->Wait(), 3) << command[0] << cli->Errors();
        EXPECT_NE(
            cli->Errors().find("zel-fwupdate: cannot write the standard output: No space left on device"),
            std::string::npos)
            << cli->Errors();
    }
    // With standard output closed, the state file that would take its descriptor keeps only
    // its records.
    const std::string state = (dir_ / "fleet.state").string();
    // Closing descriptor 1 leaves it free, and the system gives the lowest free number to the next
    // file opened. Without a guard the state file could become descriptor 1 and take the progress
    // lines too. Unlike a full output, a closed one still ends with 0.
    auto closed = RunRedirected(">&-", {"update", "--host", host, "--arm", MakeImage("arm2.bin", 301),
                                        "--no-reboot", "--state", state, "--log", Log()});
    EXPECT_EQ(closed->Wait(), 0) << closed->Errors();
    const std::vector<std::string> lines = Lines(ReadText(state));
    ASSERT_EQ(lines.size(), 2u) << ReadText(state);
    for (const std::string& line : lines) {
        // rfind with position 0 matches only at the start, so a line that merely contains a record
        // does not pass.
        EXPECT_EQ(line.rfind("{\"device\":\"" + host + "\"", 0), 0u) << line;
    }
}

TEST_F(UpdateProcessTest, FileNamesThatAreNoUtf8AreOpenedAsGiven) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0"});
    ASSERT_EQ(ports.size(), 1u);
    // The byte E4 opens a three-byte UTF-8 sequence, but a dot follows, so the name is invalid
    // UTF-8. Passing it through a Unicode string would change the byte, and the image would not be
    // found.
    const std::string image = MakeImage("arm\xE4.bin", 300);
    const std::string log = (dir_ / "log\xE4.log").string();
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm", image,
                       "--no-reboot", "--log", log});
    EXPECT_EQ(cli->Wait(), 0) << cli->Errors();
    EXPECT_EQ(LogTexts(ReadText(log)),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update OK"});
}

}  // namespace
}  // namespace clitest
