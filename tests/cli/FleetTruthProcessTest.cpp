#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// The summary's entry of the run's one device.
QJsonObject SummaryDevice(const std::string& output) {
    for (const QJsonObject& event : JsonLines(output)) {
        if (event.value("event").toString() == "summary") {
            return event.value("devices").toArray().at(0).toObject();
        }
    }
    return {};
}

// The reading before the update fails once (a dropped connection) and the device keeps its
// old versions: a verify that could not compare has proven nothing.
TEST_F(UpdateProcessTest, AVerifyWithoutAReadingBeforeTheUpdateFails) {
    const std::vector<int> ports = StartSim(
        {"--flash-ms", "0", "--reboot-ms", "300", "--drop-connections", "1", "--lie", "frozen-versions"});
    ASSERT_EQ(ports.size(), 1u);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm",
                       MakeImage("arm.bin", 600), "--verify", "--reboot", "--verify-timeout", "2", "--json",
                       "--log", Log()});
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();
    const QJsonObject device = SummaryDevice(cli->Output());
    EXPECT_EQ(device.value("result").toString(), "FAILED");
    EXPECT_EQ(device.value("verify").toString(), "FAILED");
    const std::string reason = device.value("reason").toString().toStdString();
    EXPECT_EQ(reason.rfind("nothing could be compared: the device could not be read before the update (", 0),
              0u)
        << reason;
}

// Another unit answers at the address after the device was identified (a swap): it gets
// nothing, and its records carry the serial number it gave, so the real device is not
// later skipped as updated.
TEST_F(UpdateProcessTest, AnotherUnitAtTheAddressGetsNothingAndIsRecordedUnderItsOwnSerialNumber) {
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "read before the update" : "read by the job");
        const std::vector<int> ports = StartSim({"--flash-ms", "0", "--swap-after", "2:005.000777"});
        ASSERT_EQ(ports.size(), 1u);
        const std::string state = (dir_ / (verify ? "verify.state" : "job.state")).string();
        std::vector<std::string> arguments = {"update",
                                              "--host",
                                              "127.0.0.1:" + std::to_string(ports[0]),
                                              "--arm",
                                              MakeImage("arm.bin", 600),
                                              "--no-reboot",
                                              "--state",
                                              state,
                                              "--json",
                                              "--log",
                                              Log()};
        if (verify) {
            arguments.push_back("--verify");
        }
        auto cli = RunCli(arguments);
        EXPECT_EQ(cli->Wait(), 1) << cli->Errors();
        const QJsonObject device = SummaryDevice(cli->Output());
        EXPECT_EQ(
            device.value("reason").toString().toStdString(),
            "another device answers at this address: serial number 005.000777, not 005.000001 as read when "
            "its update was decided; nothing was sent");
        EXPECT_EQ(device.value("serial_no").toString(), "005.000777");
        for (const QJsonObject& event : JsonLines(cli->Output())) {
            EXPECT_NE(event.value("phase").toString(), "uploading") << "no image byte was sent";
        }
        const std::vector<QJsonObject> records = JsonLines(ReadText(state));
        EXPECT_FALSE(records.empty());
        for (const QJsonObject& record : records) {
            EXPECT_EQ(record.value("serial_no").toString(), "005.000777");
            EXPECT_EQ(record.value("outcome").toString(), "FAILED");
        }
        sims_.clear();
    }
}

// One Ctrl-C while the device writes its flash: the job ends as it really did, so its image
// went in. The verify it had no time for proves nothing and fails nothing; a resume sends
// nothing again.
TEST_F(UpdateProcessTest, CtrlCAfterTheFlashLeavesTheDeviceOkNotVerifiedAndAResumeSendsNothing) {
    const std::vector<int> ports = StartSim({"--flash-ms", "1500"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string device = "127.0.0.1:" + std::to_string(ports[0]);
    const std::string state = (dir_ / "fleet.state").string();
    const std::vector<std::string> arguments = {
        "update",  "--host", device,  "--arm", MakeImage("arm.bin", 20000), "--no-reboot", "--verify",
        "--state", state,    "--log", Log()};
    auto cli = RunCli(arguments);
    std::string line;
    ASSERT_TRUE(cli->WaitForLine("writing to flash: ", line)) << cli->Output();
    cli->Signal(SIGINT);
    EXPECT_EQ(cli->Wait(), 130) << cli->Errors();
    EXPECT_NE(
        cli->Output().find(device + "  S/N:005.000001  OK, reboot pending, not verified (interrupted) (ARM)"),
        std::string::npos)
        << cli->Output();
    const std::vector<QJsonObject> records = JsonLines(ReadText(state));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().value("outcome").toString(), "OK");
    EXPECT_EQ(records.back().value("verify").toString(), "interrupted");

    auto resume = RunCli(arguments);
    EXPECT_EQ(resume->Wait(), 0) << resume->Errors();
    EXPECT_NE(resume->Output().find("skipped"), std::string::npos) << resume->Output();
    EXPECT_EQ(resume->Output().find("writing to flash"), std::string::npos) << resume->Output();
}

}  // namespace
}  // namespace clitest
