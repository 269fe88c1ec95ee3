#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// Runs program under a shell that first lowers the open-files limit (soft and hard) to limit.
std::unique_ptr<ChildProcess> RunLimited(int limit, const std::string& program,
                                         const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                                    program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>("/bin/sh", all);
}

TEST_F(UpdateProcessTest, ARunItsOpenFilesLimitCannotHoldStopsBeforeSendingAndSaysWhatToRaise) {
    constexpr int kDevices = 64;
    constexpr int kLimit = 64;
    const std::filesystem::path hosts = dir_ / "fleet.txt";
    {
        std::ofstream file(hosts);
        for (int i = 1; i <= kDevices; ++i) {
            file << "127.0.0.1:" << i << "\n";  // never reached: the run stops first
        }
    }
    const std::string image = MakeImage("arm.bin", 300);
    auto cli = RunLimited(kLimit, ZEL_FWUPDATE_PATH,
                          {"update", "--hosts-file", hosts.string(), "--parallel", "64", "--arm", image,
                           "--no-reboot", "--log", Log()});
    EXPECT_EQ(cli->Wait(), 2);
    EXPECT_NE(
        cli->Errors().find("updating 64 devices at once needs about 288 open files, but the limit is 64: "
                           "raise it (ulimit -n 288) or give a lower --parallel"),
        std::string::npos)
        << cli->Errors();
    EXPECT_FALSE(std::filesystem::exists(Log()));

    auto inventory = RunLimited(kLimit, ZEL_FWUPDATE_PATH,
                                {"info", "--hosts-file", hosts.string(), "--parallel", "64", "--csv"});
    EXPECT_EQ(inventory->Wait(), 2);
    EXPECT_NE(inventory->Errors().find("reading 64 devices at once needs about 288 open files"),
              std::string::npos)
        << inventory->Errors();
    EXPECT_EQ(inventory->Output(), "");

    auto sim = RunLimited(kLimit, QDM05_SIM_PATH, {"--listen", "127.0.0.1:0", "--devices", "64"});
    EXPECT_EQ(sim->Wait(), 1);
    EXPECT_NE(sim->Errors().find("simulating 64 devices needs about 160 open files, but the limit is 64: "
                                 "raise it (ulimit -n 160) or give a lower --devices"),
              std::string::npos)
        << sim->Errors();
}

// Simulated devices with their journal, so a test can tell what reached them.
struct SimFleet {
    std::vector<std::string> hosts;
    std::string journal;
};

class FleetRunTest : public UpdateProcessTest {
protected:
    SimFleet StartFleet(const std::string& name, int devices, const std::vector<std::string>& faults = {}) {
        SimFleet fleet;
        fleet.journal = (dir_ / (name + ".jsonl")).string();
        std::vector<std::string> arguments = {
            "--flash-ms", "0", "--devices", std::to_string(devices), "--journal", fleet.journal};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        for (const int port : StartSim(arguments)) {
            fleet.hosts.push_back("127.0.0.1:" + std::to_string(port));
        }
        return fleet;
    }
    // The journal's requests that reached device index of the fleet.
    int Requests(const SimFleet& fleet, int device) {
        int count = 0;
        for (const QJsonObject& entry : JsonLines(ReadText(fleet.journal))) {
            count += entry.value("event").toString() == "request" && entry.value("device").toInt() == device
                         ? 1
                         : 0;
        }
        return count;
    }
    std::vector<std::string> Update(const std::vector<std::string>& hosts,
                                    const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"update", "--arm", image_, "--no-reboot", "--log", Log()};
        for (const std::string& host : hosts) {
            arguments.push_back("--host");
            arguments.push_back(host);
        }
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }

    std::string image_ = MakeImage("arm.bin", 300);
};

// The result each device has in the JSON summary, by device.
std::map<std::string, std::string> SummaryResults(const std::string& output) {
    std::map<std::string, std::string> results;
    for (const QJsonObject& event : JsonLines(output)) {
        if (event.value("event").toString() == "summary") {
            for (const auto device : event.value("devices").toArray()) {
                results[device.toObject().value("device").toString().toStdString()] =
                    device.toObject().value("result").toString().toStdString();
            }
        }
    }
    return results;
}

TEST_F(FleetRunTest, ASecondRunWithTheStateFileSendsNothingToTheDevicesDoneAndRetriesTheFailedOne) {
    const SimFleet good = StartFleet("good", 2);
    const SimFleet bad = StartFleet("bad", 1, {"--device-error", "-11@50"});
    ASSERT_EQ(good.hosts.size(), 2u);
    ASSERT_EQ(bad.hosts.size(), 1u);
    const std::vector<std::string> hosts = {good.hosts[0], bad.hosts[0], good.hosts[1]};
    const std::string state = (dir_ / "fleet.state").string();

    auto first = RunCli(Update(hosts, {"--state", state, "--json"}));
    EXPECT_EQ(first->Wait(), 1) << first->Errors();
    EXPECT_EQ(SummaryResults(first->Output()),
              (std::map<std::string, std::string>{{hosts[0], "OK"}, {hosts[1], "FAILED"}, {hosts[2], "OK"}}));
    EXPECT_EQ(Lines(ReadText(state)).size(), 3u);
    const int done_requests[] = {Requests(good, 0), Requests(good, 1)};
    const int failed_requests = Requests(bad, 0);
    EXPECT_GT(done_requests[0], 0);
    EXPECT_GT(failed_requests, 0);

    auto second = RunCli(Update(hosts, {"--state", state, "--json"}));
    EXPECT_EQ(second->Wait(), 1) << second->Errors();
    EXPECT_EQ(SummaryResults(second->Output()),
              (std::map<std::string, std::string>{
                  {hosts[0], "skipped"}, {hosts[1], "FAILED"}, {hosts[2], "skipped"}}));
    EXPECT_EQ(Requests(good, 0), done_requests[0]);
    EXPECT_EQ(Requests(good, 1), done_requests[1]);
    EXPECT_GT(Requests(bad, 0), failed_requests);

    // Another image is another update: every device runs again.
    image_ = MakeImage("arm2.bin", 301);
    auto third = RunCli(Update({hosts[0]}, {"--state", state}));
    EXPECT_EQ(third->Wait(), 0) << third->Errors();
    EXPECT_GT(Requests(good, 0), done_requests[0]);
    EXPECT_NE(third->Output().find("devices: 1 updated, 0 failed"), std::string::npos) << third->Output();
}

TEST_F(FleetRunTest, AFailedCanaryStopsTheRunAndTheRestIsNotStarted) {
    const SimFleet bad = StartFleet("bad", 1, {"--device-error", "-11@50"});
    const SimFleet good = StartFleet("good", 2);
    ASSERT_EQ(good.hosts.size(), 2u);
    ASSERT_EQ(bad.hosts.size(), 1u);
    const std::string report = (dir_ / "morning.md").string();

    auto cli = RunCli(Update({bad.hosts[0], good.hosts[0], good.hosts[1]},
                             {"--canary", "1", "--parallel", "3", "--report", report}));
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();
    EXPECT_EQ(Requests(good, 0), 0);
    EXPECT_EQ(Requests(good, 1), 0);
    const std::string why =
        "canary " + bad.hosts[0] + " did not succeed (FAILED: the device reported error -11";
    EXPECT_NE(cli->Output().find(good.hosts[0] + "  serial number not read  NOT RUN: not started: " + why),
              std::string::npos)
        << cli->Output();
    EXPECT_NE(cli->Output().find(
                  "0 updated, 1 failed, 0 unknown, 0 cancelled, 0 skipped (already updated), 2 not started"),
              std::string::npos)
        << cli->Output();
    EXPECT_NE(cli->Output().find("stopped: " + why), std::string::npos) << cli->Output();
    EXPECT_NE(
        ReadText(report).find("| " + bad.hosts[0] + " | 005.000001 | FAILED | ARM | the device reported"),
        std::string::npos)
        << ReadText(report);

    // A canary that succeeds lets the rest go on.
    auto passed = RunCli(Update(good.hosts, {"--canary", "1"}));
    EXPECT_EQ(passed->Wait(), 0) << passed->Errors();
    EXPECT_GT(Requests(good, 1), 0);
}

}  // namespace
}  // namespace clitest
