#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

    auto sim = RunLimited(kLimit, QDM05_SIM_PATH, {"--listen", "127.0.0.1:0", "--devices", "64"});
    EXPECT_EQ(sim->Wait(), 1);
    EXPECT_NE(sim->Errors().find("simulating 64 devices needs about 160 open files, but the limit is 64: "
                                 "raise it (ulimit -n 160) or give a lower --devices"),
              std::string::npos)
        << sim->Errors();
}

}  // namespace
}  // namespace clitest
