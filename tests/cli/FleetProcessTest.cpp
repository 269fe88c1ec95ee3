/*
 * Runs updates over fleets of simulated devices and checks which devices were really sent
 * something. The evidence is the exit code, the printed summary, the state file and the journal
 * each simulator writes. In FleetRunTest, StartFleet starts devices with a journal, Update builds
 * the tool's arguments and Requests counts what reached one device. A typical test takes a count
 * after one run, runs again with the same --state file and compares. Journals grow for as long as
 * a fleet lives, so counts are compared with earlier ones and never start again from zero.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // With sh -c the first word after the script becomes $0 and the rest $@, so program and
    // arguments need no quoting. exec replaces the shell, so the exit code is the program's own,
    // and && keeps the program from running if the limit could not be set.
    std::vector<std::string> all = {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                                    program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>("/bin/sh", all);
}

// The update, the inventory and the simulator each work out their need before they start. The
// first two refuse with 2, the simulator with 1.
TEST_F(UpdateProcessTest, ARunItsOpenFilesLimitCannotHoldStopsBeforeSendingAndSaysWhatToRaise) {
    constexpr int kDevices = 64;
    constexpr int kLimit = 64;
    const std::filesystem::path hosts = dir_ / "fleet.txt";
    {
        // The inner block closes the file, so its text is written out before the tool reads it.
        std::ofstream file(hosts);
        // Ports 1 to 64 serve only to make 64 different addresses.
        for (int i = 1; i <= kDevices; ++i) {
            file << "127.0.0.1:" << i << "\n";  // never reached: the run stops first
        }
    }
    const std::string image = MakeImage("arm.bin", 300);
    // --parallel 64 matters here: the need is counted for the devices handled at once, which is
    // why the message offers a lower --parallel as a way out.
    auto cli = RunLimited(kLimit, ZEL_FWUPDATE_PATH,
                          {"update", "--hosts-file", hosts.string(), "--parallel", "64", "--arm", image,
                           "--no-reboot", "--log", Log()});
    EXPECT_EQ(cli->Wait(), 2);
    EXPECT_NE(
        cli->Errors().find("updating 64 devices at once needs about 288 open files, but the limit is 64: "
                           "raise it (ulimit -n 288) or give a lower --parallel"),
        std::string::npos)
        << cli->Errors();
    // No log file either: the refusal comes before the log is created.
    EXPECT_FALSE(std::filesystem::exists(Log()));

    auto inventory = RunLimited(kLimit, ZEL_FWUPDATE_PATH,
                                {"info", "--hosts-file", hosts.string(), "--parallel", "64", "--csv"});
    EXPECT_EQ(inventory->Wait(), 2);
    EXPECT_NE(inventory->Errors().find("reading 64 devices at once needs about 288 open files"),
              std::string::npos)
        << inventory->Errors();
    // Not even a CSV header is printed, so a script does not take the refusal for an empty
    // inventory.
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
    // The tests take hosts[i] to be the device with index i in the journal.
    std::vector<std::string> hosts;
    // One file for the whole fleet; its entries tell the devices apart by index.
    std::string journal;
};

class FleetRunTest : public UpdateProcessTest {
protected:
    // The faults are simulator options and hold for the whole fleet, so a test that mixes good and
    // bad devices starts two fleets.
    SimFleet StartFleet(const std::string& name, int devices, const std::vector<std::string>& faults = {}) {
        SimFleet fleet;
        fleet.journal = (dir_ / (name + ".jsonl")).string();
        // Each fleet its own serial numbers: a device is known by its serial number.
        std::vector<std::string> arguments = {
            "--flash-ms", "0",           "--devices",   std::to_string(devices),
            "--journal",  fleet.journal, "--serial-no", "00" + std::to_string(++fleets_) + ".000001"};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        for (const int port : StartSim(arguments)) {
            fleet.hosts.push_back("127.0.0.1:" + std::to_string(port));
        }
        return fleet;
    }
    // The journal's requests that reached device index of the fleet; with images_only, those
    // of the image transfer only (a resumed run reads every device's identity first).
    int Requests(const SimFleet& fleet, int device, bool images_only = false) {
        // These two are the data_id values by which a journal entry counts as part of the image
        // transfer.
        constexpr qint64 kStartTransfer = 2000002;
        constexpr qint64 kImageChunk = 2000007;
        int count = 0;
        // The journal is read anew on each call, so the result is the total since the fleet was
        // started.
        for (const QJsonObject& entry : JsonLines(ReadText(fleet.journal))) {
            // An entry without a data_id gives 0, which matches neither constant.
            const qint64 item = entry.value("data_id").toInteger();
            count += entry.value("event").toString() == "request" &&
                             entry.value("device").toInt() == device &&
                             (!images_only || item == kStartTransfer || item == kImageChunk)
                         ? 1
                         : 0;
        }
        return count;
    }
    // Only builds the arguments; the caller starts the run. The hosts keep their order, which
    // decides who is in the first wave of a canary run.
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

    // Read by Update at each call, so a test that assigns another image changes the runs that
    // follow.
    std::string image_ = MakeImage("arm.bin", 300);
    // Raised before use: the first fleet of a test starts at serial number 001.000001, the second
    // at 002.000001. Some tests quote these numbers, so the order in which they start their fleets
    // matters.
    int fleets_ = 0;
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
    // The failing device stands between the good ones, so hosts[2], which is device 1 of the good
    // fleet, also shows that a failure does not end the run.
    const std::vector<std::string> hosts = {good.hosts[0], bad.hosts[0], good.hosts[1]};
    const std::string state = (dir_ / "fleet.state").string();

    auto first = RunCli(Update(hosts, {"--state", state, "--json"}));
    EXPECT_EQ(first->Wait(), 1) << first->Errors();
    EXPECT_EQ(SummaryResults(first->Output()),
              (std::map<std::string, std::string>{{hosts[0], "OK"}, {hosts[1], "FAILED"}, {hosts[2], "OK"}}));
    EXPECT_EQ(Lines(ReadText(state)).size(), 6u) << "a job line and a run line per device";
    // Image requests only for the good devices, because the second run still reads their identity.
    // For the bad one any further request will do.
    const int done_requests[] = {Requests(good, 0, true), Requests(good, 1, true)};
    const int failed_requests = Requests(bad, 0);
    // Without this the comparison after the second run could pass as 0 equal to 0.
    EXPECT_GT(done_requests[0], 0);
    EXPECT_GT(failed_requests, 0);

    auto second = RunCli(Update(hosts, {"--state", state, "--json"}));
    EXPECT_EQ(second->Wait(), 1) << second->Errors();
    EXPECT_EQ(SummaryResults(second->Output()),
              (std::map<std::string, std::string>{
                  {hosts[0], "skipped"}, {hosts[1], "FAILED"}, {hosts[2], "skipped"}}));
    EXPECT_EQ(Requests(good, 0, true), done_requests[0]);
    EXPECT_EQ(Requests(good, 1, true), done_requests[1]);
    // A failed job in the state file does not count as done, so the device is tried again.
    EXPECT_GT(Requests(bad, 0), failed_requests);

    // Another image is another update: every device runs again.
    image_ = MakeImage("arm2.bin", 301);
    // The state file still records hosts[0] as done, but with the earlier image.
    auto third = RunCli(Update({hosts[0]}, {"--state", state}));
    EXPECT_EQ(third->Wait(), 0) << third->Errors();
    EXPECT_GT(Requests(good, 0, true), done_requests[0]);
    EXPECT_NE(third->Output().find("devices: 1 updated, 0 failed"), std::string::npos) << third->Output();
}

TEST_F(FleetRunTest, ADeviceIsKnownByItsSerialNumberNotByHowItIsWritten) {
    const SimFleet fleet = StartFleet("fleet", 1);
    const SimFleet other = StartFleet("other", 1);
    ASSERT_EQ(fleet.hosts.size(), 1u);
    ASSERT_EQ(other.hosts.size(), 1u);
    const std::string state = (dir_ / "fleet.state").string();
    auto first = RunCli(Update(fleet.hosts, {"--state", state}));
    ASSERT_EQ(first->Wait(), 0) << first->Errors();
    // The baseline for the two runs below, neither of which may send an image.
    const int sent = Requests(fleet, 0, true);
    const std::string port = fleet.hosts[0].substr(fleet.hosts[0].rfind(':'));

    // Re-spelled, it is the same device: skipped.
    auto respelled = RunCli(Update({"localhost" + port}, {"--state", state, "--json"}));
    EXPECT_EQ(respelled->Wait(), 0) << respelled->Errors();
    EXPECT_EQ(SummaryResults(respelled->Output()),
              (std::map<std::string, std::string>{{"localhost" + port, "skipped"}}));
    EXPECT_EQ(Requests(fleet, 0, true), sent);

    // Twice under two names in one run: refused before any image is sent.
    auto twice = RunCli(Update({fleet.hosts[0], "localhost" + port}, {"--state", state}));
    EXPECT_EQ(twice->Wait(), 2);
    EXPECT_NE(twice->Errors().find("the device localhost" + port + " has the serial number 001.000001 of " +
                                   fleet.hosts[0]),
              std::string::npos)
        << twice->Errors();
    // Image requests only: the serial numbers had to be read to notice the clash.
    EXPECT_EQ(Requests(fleet, 0, true), sent);

    // Another device now answers at the recorded address (its records name another serial
    // number): it is updated, not skipped.
    std::vector<std::string> lines = Lines(ReadText(state));
    std::string moved;
    // Taken by value because the line is edited. Each line must contain the old address, since
    // replace() throws when find() returns npos.
    for (std::string line : lines) {
        line.replace(line.find(fleet.hosts[0]), fleet.hosts[0].size(), other.hosts[0]);
        moved += line + "\n";
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next run opens it.
    std::ofstream(state, std::ios::trunc) << moved;
    auto another = RunCli(Update(other.hosts, {"--state", state, "--json"}));
    EXPECT_EQ(another->Wait(), 0) << another->Errors();
    // The records name 001.000001, but this device is 002.000001, so its address alone must not
    // make it count as done.
    EXPECT_EQ(SummaryResults(another->Output()),
              (std::map<std::string, std::string>{{other.hosts[0], "OK"}}));
    EXPECT_GT(Requests(other, 0, true), 0);
}

TEST_F(FleetRunTest, ASecondRunOnTheSameStateFileIsRefusedWithTheFirstOnesProcessId) {
    const SimFleet fleet = StartFleet("fleet", 1);
    ASSERT_EQ(fleet.hosts.size(), 1u);
    const std::string state = (dir_ / "fleet.state").string();
    // This test holds the lock as a running update would.
    const int fd = open(state.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Zeroed, so l_start and l_len are 0; with SEEK_SET that covers the file from its start to its
    // end, however far it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting. The lock belongs to this process and is lost when
    // the process closes any descriptor of the file, so the test must not read the state file
    // before the refusal has been checked.
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    auto second = RunCli(Update(fleet.hosts, {"--state", state}));
    EXPECT_EQ(second->Wait(), 2);
    // The holder is the test itself, hence getpid().
    EXPECT_NE(second->Errors().find("--state: \"" + state + "\" is in use by another run (process " +
                                    std::to_string(getpid()) + ")"),
              std::string::npos)
        << second->Errors();
    EXPECT_EQ(Requests(fleet, 0), 0) << "nothing reaches a device";
    // Gives up the lock, and the same command then succeeds: the file left behind is no obstacle,
    // only the lock was.
    close(fd);
    auto after = RunCli(Update(fleet.hosts, {"--state", state}));
    EXPECT_EQ(after->Wait(), 0) << after->Errors();
}

TEST_F(FleetRunTest, AStateFileThatIsNoRegularFileIsRefusedAtOnce) {
    const SimFleet fleet = StartFleet("fleet", 1);
    ASSERT_EQ(fleet.hosts.size(), 1u);
    const std::string fifo = (dir_ / "fifo").string();
    // Nobody opens the other end, so a plain blocking open for reading would hang here. /dev/zero
    // is the opposite trap: reading it never comes to an end.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& state : {fifo, std::string("/dev/zero")}) {
        auto cli = RunCli(Update(fleet.hosts, {"--state", state}));
        EXPECT_EQ(cli->Wait(), 2) << state;
        EXPECT_NE(cli->Errors().find(", not a regular file"), std::string::npos) << cli->Errors();
    }
    // Counts all requests, so not even the serial number was asked for.
    EXPECT_EQ(Requests(fleet, 0), 0);
}

TEST_F(FleetRunTest, AFailedCanaryStopsTheRunAndTheRestIsNotStarted) {
    // Started first, so this device has the serial number 001.000001 that the report row below
    // quotes.
    const SimFleet bad = StartFleet("bad", 1, {"--device-error", "-11@50"});
    const SimFleet good = StartFleet("good", 2);
    ASSERT_EQ(good.hosts.size(), 2u);
    ASSERT_EQ(bad.hosts.size(), 1u);
    const std::string report = (dir_ / "morning.md").string();

    // The bad device comes first and so forms the canary wave alone. --parallel 3 would let all
    // three run at once, so it is the canary that holds the good ones back.
    auto cli = RunCli(Update({bad.hosts[0], good.hosts[0], good.hosts[1]},
                             {"--canary", "1", "--parallel", "3", "--report", report}));
    // A stopped rollout has its own exit code, apart from the 1 of a run that merely had failures.
    EXPECT_EQ(cli->Wait(), 4) << cli->Errors();
    EXPECT_EQ(Requests(good, 0, true), 0);
    EXPECT_EQ(Requests(good, 1, true), 0);
    // --canary 1 is a first wave of one device, and its failure stops the rollout.
    const std::string why = "the rollout stopped at wave 1 after 1 of 3 devices failed (limit 0)";
    // A device that was not started was not read either, so the line has no serial number to show.
    EXPECT_NE(cli->Output().find(good.hosts[0] + "  serial number not read  NOT RUN: not started: " + why),
              std::string::npos)
        << cli->Output();
    EXPECT_NE(cli->Output().find("devices: 0 updated, 1 failed, 0 unknown, 0 cancelled,\n"
                                 "         0 skipped (already updated), 2 not started"),
              std::string::npos)
        << cli->Output();
    EXPECT_NE(cli->Output().find("stopped: " + why), std::string::npos) << cli->Output();
    EXPECT_NE(
        ReadText(report).find("| " + bad.hosts[0] + " | 001.000001 | FAILED | ARM | the device reported"),
        std::string::npos)
        << ReadText(report);

    // The failed canary keeps the gate closed on the next runs with a state file until it
    // succeeds.
    const std::string state = (dir_ / "canary.state").string();
    // The first pass starts with no state file, the second finds the failure recorded there. Both
    // must stop at the canary.
    for (int run = 0; run < 2; ++run) {
        auto again = RunCli(Update({bad.hosts[0], good.hosts[0]}, {"--canary", "1", "--state", state}));
        EXPECT_EQ(again->Wait(), 4) << again->Errors();
        EXPECT_EQ(Requests(good, 0, true), 0) << "run " << run;
    }

    // A canary that succeeds lets the rest go on.
    auto passed = RunCli(Update(good.hosts, {"--canary", "1"}));
    // Here the first good device is the canary, and 0 means the second one was updated as well.
    EXPECT_EQ(passed->Wait(), 0) << passed->Errors();
    EXPECT_GT(Requests(good, 1), 0);
}

}  // namespace
}  // namespace clitest
