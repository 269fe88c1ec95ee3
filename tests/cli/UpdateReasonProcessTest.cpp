#include <signal.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"
#include "tests/io/LoopbackPeer.h"

namespace clitest {
namespace {

constexpr const char* kWaitingNotice = "zel-fwupdate: Ctrl-C again leaves without waiting\n";

// What the operator does while the job runs: nothing, or Ctrl-C once a line with this text came.
struct Interrupt {
    const char* json_line;  // "" for none
    const char* plain_line;
};

struct ReasonCase {
    const char* what;
    std::vector<std::string> sim;  // empty: no device, a closed port
    Interrupt interrupt;
    int exit_code;
    const char* result;  // in the summary and job_end
    const char* code;
    int device_error;
    const char* phase;
    bool cancelled;
    std::string reason;  // what it says; "DEVICE" stands for the device
    // code: "" where the timing decides between the transport's codes
};

std::string WithDevice(std::string text, const std::string& device) {
    for (size_t at = text.find("DEVICE"); at != std::string::npos; at = text.find("DEVICE")) {
        text.replace(at, 6, device);
    }
    return text;
}

class UpdateReasonTest : public UpdateProcessTest {
protected:
    // The device the case runs against: a simulator, or a port nobody listens on.
    std::string Device(const ReasonCase& c) {
        if (c.sim.empty()) {
            return "127.0.0.1:" + std::to_string(closed_.Port());
        }
        const std::vector<int> ports = StartSim(c.sim);
        return ports.empty() ? "" : "127.0.0.1:" + std::to_string(ports[0]);
    }

    std::unique_ptr<ChildProcess> Run(const ReasonCase& c, const std::string& device, bool json) {
        std::vector<std::string> arguments = {
            "update", "--host", device, "--arm", MakeImage("arm.bin", 100000), "--no-reboot", "--log", Log()};
        if (json) {
            arguments.push_back("--json");
        }
        auto cli = RunCli(arguments);
        const char* wait_for = json ? c.interrupt.json_line : c.interrupt.plain_line;
        if (*wait_for != '\0') {
            std::string line;
            EXPECT_TRUE(cli->WaitForLine(wait_for, line)) << c.what << cli->Output();
            cli->Signal(SIGINT);
            if (c.phase == std::string("flashing")) {
                // The first Ctrl-C waits for the flashing device; the second leaves.
                EXPECT_TRUE(cli->WaitForError(kWaitingNotice)) << c.what << cli->Errors();
                cli->Signal(SIGINT);
            }
        }
        EXPECT_EQ(cli->Wait(), c.exit_code) << c.what << cli->Errors();
        // The log line stays as it always was, whatever the reason.
        const std::vector<std::string> logged = LogTexts(ReadText(Log()));
        EXPECT_EQ(logged.size(), 1u) << c.what;
        EXPECT_NE(logged.back().find(" - ARM - update FAILED"), std::string::npos) << c.what;
        std::filesystem::remove(Log());
        sims_.clear();
        return cli;
    }

    UnlistenedPort closed_;
};

const ReasonCase kCases[] = {
    {"refused connection",
     {},
     {"", ""},
     1,
     "FAILED",
     "IDS_ERR_CONNECT",
     0,
     "connecting",
     false,
     "the connection to the device could not be made: connection refused by DEVICE (while connecting)"},
    {"device error",
     {"--flash-ms", "0", "--device-error", "-11@50"},
     {"", ""},
     1,
     "FAILED",
     "IDS_ERR_OK",
     -11,
     "uploading",
     false,
     "the device reported error -11 (no description known) (while sending the image; last device state: "},
    {"cancel",
     {"--flash-ms", "0", "--ack-delay-ms", "20"},
     {"\"percent\":1,", "connecting to:"},
     130,
     "cancelled",
     "IDS_ERR_CANCELLED_BY_USER",
     0,
     "uploading",
     true,
     "cancelled by the operator (while "},
    {"pulled connection",
     {"--flash-ms", "0", "--disconnect-after-chunks", "3"},
     {"", ""},
     1,
     "FAILED",
     "",
     0,
     "uploading",
     false,
     // The device's end comes as a close or a reset, seen by the send or by the wait for the
     // acknowledgement, as the timing falls.
     "by the device (while sending the image"},
    {"Ctrl-C while flashing",
     {"--flash-ms", "60000"},
     {"writing to flash: ", "writing to flash: "},
     130,
     "unknown",
     "IDS_ERR_CANCELLED_BY_USER",
     0,
     "flashing",
     true,
     "interrupted while flashing, result unknown (while the device was writing its flash; last device "
     "state: writing its flash, "},
};

TEST_F(UpdateReasonTest, EachFailureReadsAsWhatItIsInLinesSummaryAndJson) {
    for (const ReasonCase& c : kCases) {
        // Plain lines: the reason after the job's end line, and in the summary.
        std::string device = Device(c);
        ASSERT_FALSE(device.empty()) << c.what;
        auto plain = Run(c, device, false);
        const std::string reason = WithDevice(c.reason, device);
        const std::string& out = plain->Output();
        // A device that was never reached (or left before it told) has no serial number to show,
        // and says so; whether a cancel comes before the reading is the timing's choice.
        const bool serial_told = out.find(device + " ARM: update FAILED (S/N:") != std::string::npos;
        EXPECT_TRUE(serial_told ||
                    out.find(device + " ARM: update FAILED (serial number not read)") != std::string::npos)
            << c.what << out;
        EXPECT_FALSE(c.sim.empty() && serial_told) << c.what << out;
        const std::string reason_line = device + " ARM: reason: ";
        const size_t at = out.find(reason_line);
        ASSERT_NE(at, std::string::npos) << c.what << out;
        EXPECT_NE(out.substr(at, out.find('\n', at) - at).find(reason), std::string::npos) << c.what << out;
        const size_t listed_at = out.find(std::string("  ") + c.result + " (ARM): ");
        ASSERT_NE(listed_at, std::string::npos) << c.what << out;
        EXPECT_NE(out.substr(listed_at, out.find('\n', listed_at) - listed_at).find(reason),
                  std::string::npos)
            << c.what << out;
        if (c.cancelled && c.phase == std::string("flashing")) {
            EXPECT_NE(plain->Errors().find(device + " writes its flash: keep it powered"), std::string::npos)
                << plain->Errors();
        }

        // JSON: job_end and the summary carry the same, field by field.
        device = Device(c);
        auto json = Run(c, device, true);
        QJsonObject end;
        QJsonObject summary;
        for (const QJsonObject& event : JsonLines(json->Output())) {
            if (event.value("event").toString() == "job_end") {
                end = event;
            } else if (event.value("event").toString() == "summary") {
                summary = event;
            }
        }
        const std::string json_reason = WithDevice(c.reason, device);
        EXPECT_EQ(end.value("result").toString().toStdString(), c.result) << c.what;
        EXPECT_NE(end.value("reason").toString().toStdString().find(json_reason), std::string::npos)
            << c.what << end.value("reason").toString().toStdString();
        if (*c.code != '\0') {
            EXPECT_EQ(end.value("code").toString().toStdString(), c.code) << c.what;
        }
        EXPECT_EQ(end.value("device_error").toInt(), c.device_error) << c.what;
        EXPECT_EQ(end.value("phase").toString().toStdString(), c.phase) << c.what;
        EXPECT_EQ(end.value("cancelled").toBool(), c.cancelled) << c.what;
        const QJsonObject listed = summary.value("devices").toArray().at(0).toObject();
        EXPECT_EQ(listed.value("result").toString().toStdString(), c.result) << c.what;
        EXPECT_EQ(listed.value("reason").toString(), end.value("reason").toString()) << c.what;
    }
}

// The first Ctrl-C while a device writes its flash waits for it: the device is polled until it
// reports the end, and the job ends as it really did. Only a second Ctrl-C leaves at once, and
// the device's result is then unknown. Either way the program ends with 130 and the job is
// logged once.
TEST_F(UpdateProcessTest, CtrlCWhileFlashingWaitsForTheDeviceUnlessPressedAgain) {
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "twice" : "once");
        const std::vector<int> ports = StartSim({"--flash-ms", again ? "60000" : "1500"});
        ASSERT_EQ(ports.size(), 1u);
        const std::string device = "127.0.0.1:" + std::to_string(ports[0]);
        auto cli = RunCli({"update", "--host", device, "--arm", MakeImage("arm.bin", 20000), "--no-reboot",
                           "--log", Log()});
        std::string line;
        ASSERT_TRUE(cli->WaitForLine("writing to flash: ", line)) << cli->Output();
        cli->Signal(SIGINT);
        // One short line for the device, then how to leave at once.
        EXPECT_TRUE(cli->WaitForError("zel-fwupdate: " + device +
                                      " writes its flash: keep it powered (waiting at most 900 s)\n" +
                                      kWaitingNotice))
            << cli->Errors();
        if (again) {
            cli->Signal(SIGINT);
        }
        EXPECT_EQ(cli->Wait(), 130) << cli->Errors();
        EXPECT_EQ(LogTexts(ReadText(Log())),
                  std::vector<std::string>{std::string("S/N:005.000001 (IP:127.0.0.1) - ARM - update ") +
                                           (again ? "FAILED" : "OK")});
        const std::string& out = cli->Output();
        EXPECT_NE(out.find(device + "  S/N:005.000001  " +
                           (again ? "unknown (ARM): interrupted while flashing, result unknown"
                                  : "OK, reboot pending (ARM)")),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(again ? "devices: 0 updated, 0 failed, 1 unknown,"
                                 : "devices: 1 updated, 0 failed, 0 unknown,"),
                  std::string::npos)
            << out;
        std::filesystem::remove(Log());
        sims_.clear();
    }
}

}  // namespace
}  // namespace clitest
