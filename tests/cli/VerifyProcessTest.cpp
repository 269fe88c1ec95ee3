/*
 * Checks what the updater reports when it verifies devices after flashing them, using simulators
 * that reboot, stay away or misreport themselves. Most tests go through RunVerify, which starts
 * one simulated device, runs the updater to its end and returns the verify event, leaving the exit
 * code and the device's summary in the fixture for the test to compare. The canary test and the
 * plain text test start the updater themselves, since they need two devices or output without
 * JSON.
 */
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// The simulator's first versions and what one flash makes of them (its documented rule).
constexpr qint64 kArmFirst = 0x01020003;
constexpr qint64 kDspFirst = 0x01000007;

// RunVerify has to run before a test reads the protected fields, because it fills them. A test may
// call it repeatedly; each call replaces device_, cli_ and exit_code_, while summary_ changes when
// a summary event is read.
class VerifyProcessTest : public UpdateProcessTest {
protected:
    // Runs an ARM update with --verify --json; the verify event, empty when there was none.
    QJsonObject RunVerify(const std::vector<std::string>& sim, const std::vector<std::string>& options) {
        const std::vector<int> ports = StartSim(sim);
        // ASSERT_EQ works only in functions returning void, so this is an EXPECT, and at(0) below
        // throws instead of reading past the end if no port came back.
        EXPECT_EQ(ports.size(), 1u);
        device_ = "127.0.0.1:" + std::to_string(ports.at(0));
        std::vector<std::string> arguments = {
            "update",   "--host", device_, "--arm", MakeImage("arm.bin", 600),
            "--verify", "--json", "--log", Log()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        cli_ = RunCli(arguments);
        exit_code_ = cli_->Wait();
        QJsonObject verify;
        for (const QJsonObject& event : JsonLines(cli_->Output())) {
            if (event.value("event").toString() == "verify") {
                // A second verify event fails the test here, yet still replaces the first, so the
                // caller gets the last one.
                EXPECT_TRUE(verify.isEmpty()) << "one verify event per device";
                verify = event;
            } else if (event.value("event").toString() == "summary") {
                // One device is updated, so entry 0 is its result. With an empty array Qt yields
                // an undefined value, which turns into an empty object.
                summary_ = event.value("devices").toArray().at(0).toObject();
            }
        }
        return verify;
    }

    // before and after of one image in the verify event.
    static std::pair<qint64, qint64> Versions(const QJsonObject& verify, const QString& image) {
        for (const QJsonValue& value : verify.value("versions").toArray()) {
            const QJsonObject version = value.toObject();
            if (version.value("image").toString() == image) {
                // toInteger falls back to -1 when the field is missing or null, as after_raw is
                // for a device that never returned. An image that isn't listed gives -1 for both,
                // which matches neither starting version.
                return {version.value("before_raw").toInteger(-1), version.value("after_raw").toInteger(-1)};
            }
        }
        return {-1, -1};
    }

    std::string device_;
    std::unique_ptr<ChildProcess> cli_;
    int exit_code_ = -1;
    QJsonObject summary_;
};

TEST_F(VerifyProcessTest, ADeviceThatComesBackShowsTheFlashedImagesNewVersion) {
    // The 30 s timeout is only an upper bound; the simulated reboot takes 300 ms.
    const QJsonObject verify =
        RunVerify({"--flash-ms", "0", "--reboot-ms", "300"}, {"--reboot", "--verify-timeout", "30"});
    EXPECT_EQ(exit_code_, 0) << cli_->Errors();
    EXPECT_EQ(verify.value("result").toString(), "OK") << verify.value("reason").toString().toStdString();
    EXPECT_TRUE(verify.value("rebooted").toBool());
    EXPECT_EQ(verify.value("serial_no").toString(), "005.000001");
    // Only ARM was flashed, so it moves from 16908291 to 16908292 while DSP must read the same
    // before and after.
    EXPECT_EQ(Versions(verify, "ARM"), std::make_pair(kArmFirst, kArmFirst + 1));
    EXPECT_EQ(Versions(verify, "DSP"), std::make_pair(kDspFirst, kDspFirst));
    EXPECT_EQ(summary_.value("result").toString(), "OK");
}

TEST_F(VerifyProcessTest, ADeviceThatNeverComesBackFailsWithThatReason) {
    const QJsonObject verify =
        RunVerify({"--flash-ms", "0", "--never-back"}, {"--reboot", "--verify-timeout", "1"});
    EXPECT_EQ(exit_code_, 1);
    EXPECT_EQ(verify.value("result").toString(), "FAILED");
    const std::string reason = verify.value("reason").toString().toStdString();
    EXPECT_EQ(reason.rfind("the device did not come back within 1 s after its reboot: ", 0), 0u) << reason;
    // The port is known only once the simulator runs, so the address is searched for separately
    // from the fixed start of the reason.
    EXPECT_NE(reason.find("connection refused by " + device_), std::string::npos) << reason;
    EXPECT_EQ(Versions(verify, "ARM").first, kArmFirst);
    // The key must be present and null: a missing key would give Undefined, which doesn't equal
    // Null.
    EXPECT_EQ(verify.value("versions").toArray().at(0).toObject().value("after_raw"), QJsonValue::Null);
    EXPECT_EQ(summary_.value("result").toString(), "FAILED");
    EXPECT_EQ(summary_.value("reason").toString().toStdString(), reason);
    // The image itself went in: the log keeps the job's own line.
    EXPECT_EQ(LogTexts(ReadText(Log())),
              std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update OK"});
}

TEST_F(VerifyProcessTest, ACanaryThatFailsItsVerifyLeavesTheRestNotStarted) {
    const std::vector<int> ports = StartSim({"--devices", "2", "--flash-ms", "0", "--never-back"});
    ASSERT_EQ(ports.size(), 2u);
    const std::string canary = "127.0.0.1:" + std::to_string(ports[0]);
    auto cli = RunCli({"update", "--host", canary, "--host", "127.0.0.1:" + std::to_string(ports[1]), "--arm",
                       MakeImage("arm.bin", 600), "--canary", "1", "--reboot", "--verify", "--verify-timeout",
                       "1", "--json", "--log", Log()});
    // A stopped rollout exits with 4, unlike the 1 of a single device that fails its verify.
    EXPECT_EQ(cli->Wait(), 4) << cli->Errors();
    QJsonArray devices;
    for (const QJsonObject& event : JsonLines(cli->Output())) {
        if (event.value("event").toString() == "summary") {
            devices = event.value("devices").toArray();
        }
    }
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices.at(0).toObject().value("result").toString(), "FAILED");
    // Summary entries are expected in the order of the --host arguments, so entry 0 is the canary
    // and entry 1 the device that was never started.
    EXPECT_EQ(devices.at(1).toObject().value("result").toString(), "NOT RUN");
    const std::string why = devices.at(1).toObject().value("reason").toString().toStdString();
    EXPECT_EQ(why, "not started: the rollout stopped at wave 1 after 1 of 2 devices failed (limit 0)");
}

struct LyingCase {
    const char* lie;
    // Only the beginning is compared because a reason can go on with values that vary by run, such
    // as the uptime in the first case.
    std::string reason;  // how the verify's reason begins
};

TEST_F(VerifyProcessTest, ADeviceThatLiesFailsItsVerifyWithTheReason) {
    const LyingCase cases[] = {
        {"swallow-reboot",
         "the device did not go away after the reboot message within 1 s: it answered throughout and its "
         "uptime ("},
        {"frozen-versions", "ARM still reads 1.2.0.3"},
        {"new-serial", "the serial number changed from 005.000001 to 005.999999"},
        {"new-type", "the device type changed from 1285 to 1542"},
    };
    for (const LyingCase& lying : cases) {
        // A 300 ms reboot fits within the 1 s timeout, so a device that does restart is back in
        // time and fails for its lie, not for being absent.
        const QJsonObject verify = RunVerify({"--flash-ms", "0", "--reboot-ms", "300", "--lie", lying.lie},
                                             {"--reboot", "--verify-timeout", "1"});
        EXPECT_EQ(exit_code_, 1) << lying.lie << cli_->Errors();
        EXPECT_EQ(verify.value("result").toString(), "FAILED") << lying.lie;
        const std::string reason = verify.value("reason").toString().toStdString();
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(reason.rfind(lying.reason, 0), 0u) << lying.lie << ": " << reason;
        EXPECT_EQ(summary_.value("result").toString(), "FAILED") << lying.lie;
        EXPECT_EQ(summary_.value("reason").toString().toStdString(), reason) << lying.lie;
    }
}

TEST_F(VerifyProcessTest, AFailedVerifyIsRecordedSoTheNextRunUpdatesTheDeviceAgain) {
    // Both runs share this state file. If the first had recorded the device as done, the second
    // would skip it and the expected failure and reason would be absent.
    const std::string state = (dir_ / "fleet.state").string();
    for (int run = 0; run < 2; ++run) {
        const QJsonObject verify =
            RunVerify({"--flash-ms", "0", "--reboot-ms", "300", "--lie", "frozen-versions"},
                      {"--reboot", "--verify-timeout", "1", "--state", state});
        EXPECT_EQ(exit_code_, 1) << "run " << run << cli_->Errors();
        EXPECT_EQ(summary_.value("result").toString(), "FAILED") << "run " << run << ", not skipped";
        EXPECT_EQ(verify.value("reason").toString(), "ARM still reads 1.2.0.3") << "run " << run;
    }
    const std::vector<std::string> lines = Lines(ReadText(state));
    // Stops the test before lines[1] is read from a list that is too short.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("\"outcome\":\"FAILED\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"verify\":\"FAILED\""), std::string::npos) << lines[1];
}

TEST_F(VerifyProcessTest, WithoutARebootTheVersionsAreReadAtOnceAndTheNoteSaysWhy) {
    const QJsonObject verify = RunVerify({"--flash-ms", "0"}, {"--no-reboot"});
    EXPECT_EQ(exit_code_, 0) << cli_->Errors();
    EXPECT_EQ(verify.value("result").toString(), "OK");
    EXPECT_FALSE(verify.value("rebooted").toBool());
    EXPECT_EQ(verify.value("note").toString(), "the new firmware runs only after a reboot");
    // Unchanged ARM versions are correct here, whereas the same reading after a reboot is the
    // failure that the frozen-versions case expects.
    EXPECT_EQ(Versions(verify, "ARM"), std::make_pair(kArmFirst, kArmFirst));
}

TEST_F(VerifyProcessTest, PlainLinesShowBeforeAndAfter) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--reboot-ms", "300"});
    ASSERT_EQ(ports.size(), 1u);
    const std::string device = "127.0.0.1:" + std::to_string(ports[0]);
    auto cli = RunCli({"update", "--host", device, "--arm", MakeImage("arm.bin", 600), "--verify", "--reboot",
                       "--log", Log()});
    EXPECT_EQ(cli->Wait(), 0) << cli->Errors();
    // Text output gives each version both dotted and raw. The closing newline in the expected text
    // makes sure nothing follows on that line.
    EXPECT_NE(cli->Output().find(device + ": verify: ARM 1.2.0.3 (16908291) -> 1.2.0.4 (16908292)\n"),
              std::string::npos)
        << cli->Output();
    EXPECT_NE(cli->Output().find(device + ": verify: DSP 1.0.0.7 (16777223) unchanged\n"), std::string::npos);
}

}  // namespace
}  // namespace clitest
