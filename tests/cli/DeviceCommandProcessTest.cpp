/*
 * Runs the command-line tool as a child process against a simulated device and judges it by exit
 * code and printed text. Each test starts its own simulator, turns the port or serial line it
 * returns into a --host or --serial option, and then runs get, set or info. Exit code 0 means
 * success, 1 a device that could not be reached, and 2 input that was refused, such as a bad value
 * or a missing serial line. The simulators live in sims_, so clearing it ends them in the middle
 * of a test.
 */
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

class DeviceCommandProcessTest : public CliProcessTest {};

struct RoundTrip {
    // Passed on as typed, so it may be a name in either case or a number such as 0x01.
    std::string function;
    std::vector<std::string> set;
    std::vector<std::string> key;  // request parameters of the get
    std::string expected;          // the get's output
};

// The cases run in order against one simulator, so what one sets stays there for the later ones.
// The JSON check at the end relies on this: it reads the 8080 that the first case stored.
TEST_F(DeviceCommandProcessTest, SetThenGetRoundTripsTheValues) {
    const std::vector<int> ports = StartSim({});
    ASSERT_EQ(ports.size(), 1u);
    const std::string host = "127.0.0.1:" + std::to_string(ports[0]);
    // What get prints need not be what was typed: PORT is set as id=HTTP, asked for as id=1 and
    // answered as id=HTTP, and 0x3c comes back as decimal 60.
    const std::vector<RoundTrip> cases = {
        {"PORT", {"id=HTTP", "value=8080"}, {"id=1"}, "id=HTTP\nvalue=8080\n"},
        {"sntp_update_intervall", {"value=0x3c"}, {}, "value=60\n"},
        {"TIMEZONE", {"prefix=-", "hours=3"}, {}, "prefix=-\nhours=3\n"},
        {"EMAIL_ADDRESS",
         {"index=receiver", "value=ops@example.org"},
         {"index=receiver"},
         "index=receiver\nvalue=ops@example.org\n"},
        {"0x01", {"value=10.1.2.3"}, {}, "value=10.1.2.3\n"},
    };
    for (const RoundTrip& trip : cases) {
        std::vector<std::string> set = {"set", trip.function};
        set.insert(set.end(), trip.set.begin(), trip.set.end());
        set.insert(set.end(), {"--host", host});
        auto setter = RunCli(set);
        // The set has to finish before the get starts, or the get could read the old value.
        EXPECT_EQ(setter->Wait(), 0) << trip.function << setter->Errors();

        std::vector<std::string> get = {"get", trip.function};
        get.insert(get.end(), trip.key.begin(), trip.key.end());
        get.insert(get.end(), {"--host", host});
        auto getter = RunCli(get);
        EXPECT_EQ(getter->Wait(), 0) << trip.function << getter->Errors();
        // The whole output is compared, so an extra line would fail the case too.
        EXPECT_EQ(getter->Output(), trip.expected) << trip.function;
    }

    auto json = RunCli({"get", "PORT", "id=HTTP", "--host", host, "--json"});
    EXPECT_EQ(json->Wait(), 0);
    EXPECT_EQ(json->Output(), "{\"id\":\"HTTP\",\"value\":\"8080\"}\n");
}

TEST_F(DeviceCommandProcessTest, InfoShowsIdentificationSerialNumberAndVersions) {
    const std::vector<int> ports = StartSim({"--serial-no", "123.456789"});
    ASSERT_EQ(ports.size(), 1u);
    auto info = RunCli({"info", "--host", "127.0.0.1:" + std::to_string(ports[0])});
    EXPECT_EQ(info->Wait(), 0) << info->Errors();
    const std::string& out = info->Output();
    EXPECT_NE(out.find("COMMON_INFO.name=QDM05\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SERIAL_NO.s/n=123.456789\n"), std::string::npos) << out;
    // The loop checks only that each image has a version line. The value is pinned for ARM alone:
    // 16908291 is 0x01020003, whose four bytes read 1.2.0.3.
    for (const char* image : {"ARM", "DSP", "MIB", "BIOS", "FPGA"}) {
        EXPECT_NE(out.find("FW_VERSION." + std::string(image) + "="), std::string::npos) << image;
    }
    // One part per byte, the device's number beside.
    EXPECT_NE(out.find("FW_VERSION.ARM=1.2.0.3 (16908291)\n"), std::string::npos) << out;
}

// Each command is waited for before the next one opens the same line. The line is used with
// 115200, with no setting and with 9600, so the answers must not depend on the rate given.
TEST_F(DeviceCommandProcessTest, InfoGetAndSetReadTheDeviceOnASerialLine) {
    const std::string line = StartSimOnSerialLine({"--serial-no", "123.456789"});
    ASSERT_FALSE(line.empty());
    auto info = RunCli({"info", "--serial", line, "--line", "115200,8N1", "--flow", "none", "--json"});
    EXPECT_EQ(info->Wait(), 0) << info->Errors();
    const std::vector<QJsonObject> answers = JsonLines(info->Output());
    ASSERT_EQ(answers.size(), 1u) << info->Output();
    // at(0) of an empty array yields an undefined value and then an empty object, so a missing
    // device shows up as failed checks below and not as a crash.
    const QJsonObject device = answers[0]["devices"].toArray().at(0).toObject();
    EXPECT_EQ(device["device"].toString().toStdString(), line) << "a line is named by its path alone";
    EXPECT_TRUE(device["reachable"].toBool());
    EXPECT_EQ(device["serial_no"].toString(), "123.456789");
    EXPECT_EQ(device["versions"].toObject()["ARM"].toObject()["version"].toString(), "1.2.0.3");

    auto plain = RunCli({"info", "--serial", line});
    EXPECT_EQ(plain->Wait(), 0) << plain->Errors();
    EXPECT_NE(plain->Output().find("SERIAL_NO.s/n=123.456789\n"), std::string::npos) << plain->Output();

    auto setter = RunCli({"set", "PORT", "id=HTTP", "value=8080", "--serial", line, "--baud", "9600"});
    EXPECT_EQ(setter->Wait(), 0) << setter->Errors();
    auto getter = RunCli({"get", "PORT", "id=HTTP", "--serial", line, "--json"});
    EXPECT_EQ(getter->Wait(), 0) << getter->Errors();
    EXPECT_EQ(getter->Output(), "{\"id\":\"HTTP\",\"value\":\"8080\"}\n");

    // Nothing creates this path. The tool treats it as bad input (2), not as a device that does
    // not answer (1).
    auto missing = RunCli({"info", "--serial", (dir_ / "ttyNone").string(), "--json"});
    EXPECT_EQ(missing->Wait(), 2);
    EXPECT_NE(missing->Errors().find("serial line not found"), std::string::npos) << missing->Errors();
}

struct BadCall {
    std::vector<std::string> words;
    // Text that must appear somewhere in the error output.
    std::string names;
};

TEST_F(DeviceCommandProcessTest, BadInputExitsWithTwoNamingTheProblemAndSendsNothing) {
    const std::string journal = (dir_ / "journal.jsonl").string();
    const std::vector<int> ports = StartSim({"--journal", journal});
    ASSERT_EQ(ports.size(), 1u);
    const std::string host = "127.0.0.1:" + std::to_string(ports[0]);
    // The last case spoils the host itself: 70000 is above 65535, the highest port number.
    const std::vector<BadCall> cases = {
        {{"get", "NO_SUCH_FUNCTION", "--host", host}, "unknown function \"NO_SUCH_FUNCTION\""},
        {{"set", "PORT", "id=FTP", "value=1", "--host", host}, "\"id\" of set_PORT refuses \"FTP\""},
        {{"set", "SYNCHRONISATION", "enable=maybe", "--host", host}, "not one of off, on"},
        {{"get", "PORT", "id=1", "--host", "127.0.0.1:70000"}, "invalid port: 70000"},
    };
    for (const BadCall& bad : cases) {
        auto cli = RunCli(bad.words);
        EXPECT_EQ(cli->Wait(), 2) << bad.names;
        EXPECT_NE(cli->Errors().find(bad.names), std::string::npos) << cli->Errors();
    }
    // The four calls share one journal, so this single search covers them all.
    EXPECT_EQ(ReadText(journal).find("\"request\""), std::string::npos) << "nothing was sent";
    // The journal does record what a good call sends.
    EXPECT_EQ(RunCli({"get", "UPTIME", "--host", host})->Wait(), 0);
    // Ends the simulator before its journal is read again.
    sims_.clear();
    EXPECT_NE(ReadText(journal).find("\"request\""), std::string::npos);
}

TEST_F(DeviceCommandProcessTest, AnUnreachableDeviceExitsWithOne) {
    // Started only to learn a port number that can be used on this machine.
    const std::vector<int> ports = StartSim({});
    ASSERT_EQ(ports.size(), 1u);
    sims_.clear();  // the port is free again and nobody listens
    auto cli = RunCli({"get", "UPTIME", "--host", "127.0.0.1:" + std::to_string(ports[0])});
    EXPECT_EQ(cli->Wait(), 1);
    // The update's plain words, the result code's name after them.
    EXPECT_EQ(cli->Errors(),
              "zel-fwupdate: the connection to the device could not be made: connection refused by "
              "127.0.0.1:" +
                  std::to_string(ports[0]) + " [IDS_ERR_CONNECT]\n");
}

}  // namespace
}  // namespace clitest
