/*
 * Runs the command line updater as a child process against simulated devices and checks how it
 * ends when something outside interferes: a signal in mid-upload, or a reader that closes the
 * output pipe. The signal test first follows the JSON progress events, so that the signal arrives
 * while both uploads are under way, and then compares exit code, log, output and simulator
 * journal. The pipe test has no output to read after the close, so exit code, error text and log
 * carry its proof.
 */
#include <signal.h>

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// Exit codes follow the shell convention of 128 plus the signal number: SIGHUP is 1 and gives 129,
// SIGTERM is 15 and gives 143.
struct Cancel {
    const char* what;
    int signal_number;
    int exit_code;
};

// Reads --json events until every device named is uploading; false when the output ended first.
bool WaitUntilUploading(ChildProcess& cli, size_t devices) {
    std::set<std::string> uploading;
    for (std::string line = cli.ReadLine(); !line.empty(); line = cli.ReadLine()) {
        const std::vector<QJsonObject> events = JsonLines(line);
        // front() needs a parsed object, so each line read here must hold a JSON event. Asking for
        // more than 0 percent means data has already moved, which the later journal check for
        // chunks depends on.
        if (events.front().value("phase").toString() == "uploading" &&
            events.front().value("percent").toInt() > 0) {
            // A set, because one device reports progress many times but must count once.
            uploading.insert(events.front().value("device").toString().toStdString());
        }
        if (uploading.size() == devices) {
            return true;
        }
    }
    return false;
}

TEST_F(UpdateProcessTest, SighupAndSigtermCancelLikeCtrlC) {
    const std::string image = MakeImage("arm.bin", 100000);
    for (const Cancel& cancel : {Cancel{"SIGHUP", SIGHUP, 129}, Cancel{"SIGTERM", SIGTERM, 143}}) {
        // File names built from the signal keep the second round from reading the first round's
        // entries.
        const std::string journal = (dir_ / (std::string(cancel.what) + ".jsonl")).string();
        const std::string log = (dir_ / (std::string(cancel.what) + ".log")).string();
        const std::vector<int> ports =
            StartSim({"--flash-ms", "0", "--ack-delay-ms", "20", "--devices", "2", "--journal", journal});
        ASSERT_EQ(ports.size(), 2u);
        auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--host",
                           "127.0.0.1:" + std::to_string(ports[1]), "--arm", image, "--json", "--log", log});
        ASSERT_TRUE(WaitUntilUploading(*cli, ports.size())) << cancel.what << cli->Errors();
        cli->Signal(cancel.signal_number);
        EXPECT_EQ(cli->Wait(), cancel.exit_code) << cancel.what << cli->Errors();

        std::vector<std::string> logged = LogTexts(ReadText(log));
        // The two jobs may finish in either order, so the lines are sorted before comparing.
        std::sort(logged.begin(), logged.end());
        EXPECT_EQ(logged, (std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update FAILED",
                                                    "S/N:005.000002 (IP:127.0.0.1) - ARM - update FAILED"}))
            << cancel.what << ": every started job is logged";
        EXPECT_NE(cli->Output().find("\"interrupted\":true"), std::string::npos) << cancel.what;
        // The simulators are dropped before the journal is read: finding no finish item proves
        // little while one could still append to it.
        sims_.clear();
        const std::string entries = ReadText(journal);
        EXPECT_NE(entries.find("\"data_id\":2000007"), std::string::npos)
            << cancel.what << ": chunks went out";
        EXPECT_EQ(entries.find("\"data_id\":2000004"), std::string::npos)
            << cancel.what << ": no finish item";
    }
}

TEST_F(UpdateProcessTest, AClosedOutputPipeEndsTheOutputNotTheJobs) {
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--ack-delay-ms", "2", "--devices", "3"});
    ASSERT_EQ(ports.size(), 3u);
    std::vector<std::string> arguments = {"update",      "--arm", MakeImage("arm.bin", 20000),
                                          "--no-reboot", "--log", Log()};
    for (int port : ports) {
        arguments.insert(arguments.end(), {"--host", "127.0.0.1:" + std::to_string(port)});
    }
    auto cli = RunCli(arguments);
    // As "| head -1" does: one line, then the reader is gone while the jobs still run.
    EXPECT_EQ(cli->ReadLine().rfind("ARM image: ", 0), 0u);
    // From here on the child writes to a pipe without a reader. By default SIGPIPE would kill it,
    // and with that signal ignored the write fails with EPIPE; neither may show in the exit code
    // or the error text.
    cli->CloseOutput();
    EXPECT_EQ(cli->Wait(), 0) << "ended by SIGPIPE, or a failure: " << cli->Errors();
    EXPECT_EQ(cli->Errors(), "") << "output stops quietly";
    std::vector<std::string> logged = LogTexts(ReadText(Log()));
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, (std::vector<std::string>{"S/N:005.000001 (IP:127.0.0.1) - ARM - update OK",
                                                "S/N:005.000002 (IP:127.0.0.1) - ARM - update OK",
                                                "S/N:005.000003 (IP:127.0.0.1) - ARM - update OK"}));
}

}  // namespace
}  // namespace clitest
