#include <signal.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

constexpr int kFleet = 40;
constexpr int kExitRolloutStopped = 4;

// A fleet of simulated devices in one simulator and the hosts file that lists them in order.
class RolloutProcessTest : public UpdateProcessTest {
protected:
    // Starts the fleet (on first_port and the ports after it when given) with the failures.
    std::vector<int> StartFleet(const std::vector<std::string>& failures, int first_port = 0) {
        std::vector<std::string> arguments = {"--devices", std::to_string(kFleet), "--flash-ms", "0"};
        arguments.insert(arguments.end(), failures.begin(), failures.end());
        if (first_port != 0) {
            arguments.push_back("--listen");  // the last one given counts
            arguments.push_back("127.0.0.1:" + std::to_string(first_port));
        }
        const std::vector<int> ports = StartSim(arguments);
        std::ofstream hosts(Hosts());
        for (const int port : ports) {
            hosts << "127.0.0.1:" << port << "\n";
        }
        return ports;
    }
    std::string Hosts() const { return (dir_ / "site.txt").string(); }
    std::vector<std::string> Rollout(const std::string& parallel) {
        return {
            "update",         "--hosts-file", Hosts(),   "--arm",     image_,   "--no-reboot",   "--waves",
            "1,10%,50%,100%", "--max-failed", "2",       "--retries", "2",      "--retry-pause", "0",
            "--parallel",     parallel,       "--state", State(),     "--json", "--log",         Log()};
    }
    std::string State() const { return (dir_ / "site.state").string(); }

    std::string image_ = MakeImage("arm.bin", 300);
};

struct DeviceSummary {
    std::string result;
    std::string reason;
    int attempts = 0;
};

// The summary's devices by their place in the hosts file.
std::vector<DeviceSummary> Summary(const std::string& output) {
    std::vector<DeviceSummary> devices;
    for (const QJsonObject& event : JsonLines(output)) {
        if (event.value("event").toString() == "summary") {
            for (const auto device : event.value("devices").toArray()) {
                const QJsonObject entry = device.toObject();
                devices.push_back({entry.value("result").toString().toStdString(),
                                   entry.value("reason").toString().toStdString(),
                                   entry.value("attempts").toInt()});
            }
        }
    }
    return devices;
}

// "start 1", "end 1", ... in the order printed.
std::vector<std::string> Waves(const std::string& output) {
    std::vector<std::string> waves;
    for (const QJsonObject& event : JsonLines(output)) {
        if (event.value("event").toString() == "wave") {
            waves.push_back(event.value("state").toString().toStdString() + " " +
                            std::to_string(event.value("wave").toInt()));
        }
    }
    return waves;
}

TEST_F(RolloutProcessTest, AFleetRollsOutInWavesStopsAtItsLimitAndGoesOnFromTheStateFileOnceMended) {
    // Device 2 refuses its first two connections (the identity reading and its first attempt),
    // device 9 every one; devices 8 and 10 report a device error half way through the upload.
    const std::vector<int> ports = StartFleet({"--fail", "2:refuse=2", "--fail", "8:device-error", "--fail",
                                               "9:refuse=100", "--fail", "10:device-error"});
    ASSERT_EQ(ports.size(), static_cast<size_t>(kFleet));

    auto stopped = RunCli(Rollout("1"));
    ASSERT_EQ(stopped->Wait(), kExitRolloutStopped) << stopped->Errors();
    const std::vector<DeviceSummary> first = Summary(stopped->Output());
    ASSERT_EQ(first.size(), static_cast<size_t>(kFleet));
    const std::string why =
        "not started: the rollout stopped at wave 3 after 3 of 40 devices failed (limit 2)";
    for (int i = 0; i < kFleet; ++i) {
        const DeviceSummary& device = first[static_cast<size_t>(i)];
        const bool failed = i >= 8 && i <= 10;
        EXPECT_EQ(device.result, failed ? "FAILED" : i < 8 ? "OK" : "NOT RUN") << i;
        // Only the devices that could not be reached were tried again, none after its image went in.
        EXPECT_EQ(device.attempts, i == 2 ? 2 : i == 9 ? 3 : i <= 10 ? 1 : 0) << i;
        if (i > 10) {
            EXPECT_EQ(device.reason, why) << i;
        }
    }
    EXPECT_EQ(Waves(stopped->Output()),
              (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3"}));
    int attempts = 0;
    for (const QJsonObject& event : JsonLines(stopped->Output())) {
        attempts += event.value("event").toString() == "attempt" ? 1 : 0;
    }
    EXPECT_EQ(attempts, 14) << "one event per attempt: 11 devices, one of them twice, one three times";

    // Mended: the same devices, none failing. The rollout goes on in its third wave.
    sims_.front()->Signal(SIGTERM);
    sims_.front()->Wait();
    ASSERT_EQ(StartFleet({}, ports.front()), ports);
    auto resumed = RunCli(Rollout("8"));
    ASSERT_EQ(resumed->Wait(), 0) << resumed->Errors();
    const std::vector<DeviceSummary> second = Summary(resumed->Output());
    ASSERT_EQ(second.size(), static_cast<size_t>(kFleet));
    for (int i = 0; i < kFleet; ++i) {
        EXPECT_EQ(second[static_cast<size_t>(i)].result, i < 8 ? "skipped" : "OK") << i;
    }
    EXPECT_EQ(Waves(resumed->Output()), (std::vector<std::string>{"start 3", "end 3", "start 4", "end 4"}));
}

}  // namespace
}  // namespace clitest
