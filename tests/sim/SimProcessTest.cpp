#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/PosixLink.h"
#include "tests/sim/SimTestPeer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 10000;

// The built simulator, run with arguments; its standard output and error are readable.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& arguments) {
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        out_.Reset(out[0]);
        err_.Reset(err[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> all = {QDM05_SIM_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
    }

    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Wait();
        }
    }

    bool Started() const { return pid_ > 0; }

    // One line of standard output, without its line break; empty at the end or after the wait.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        pollfd entry{out_.Get(), POLLIN, 0};
        while (poll(&entry, 1, kWaitMs) > 0 && read(out_.Get(), &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    std::string ReadAll(const sim::UniqueFd& fd) {
        std::string text;
        char bytes[256];
        ssize_t count = 0;
        while ((count = read(fd.Get(), bytes, sizeof(bytes))) > 0) {
            text.append(bytes, static_cast<size_t>(count));
        }
        return text;
    }
    std::string Output() { return ReadAll(out_); }
    std::string Errors() { return ReadAll(err_); }

    // Exit code, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int Stop() {
        kill(pid_, SIGTERM);
        return Wait();
    }

private:
    pid_t pid_ = -1;
    sim::UniqueFd out_;
    sim::UniqueFd err_;
};

uint16_t PortOf(const std::string& first_line) {
    const std::string prefix = "listening on 127.0.0.1:";
    if (first_line.rfind(prefix, 0) != 0) {
        return 0;
    }
    return static_cast<uint16_t>(std::stoi(first_line.substr(prefix.size())));
}

std::vector<QJsonObject> ReadJournal(const fs::path& path) {
    std::vector<QJsonObject> entries;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        entries.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return entries;
}

class SimProcessTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("qdm05_sim_process_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(SimProcessTest, UploadsAThousandByteImageThroughZelData) {
    const fs::path journal = dir_ / "journal.jsonl";
    const fs::path out = dir_ / "images";
    SimProcess sim({"--listen", "127.0.0.1:0", "--journal", journal.string(), "--out-dir", out.string(),
                    "--flash-ms", "0", "--serial-no", "123.456789"});
    ASSERT_TRUE(sim.Started());
    const std::string first = sim.ReadLine();
    const uint16_t port = PortOf(first);
    ASSERT_NE(port, 0) << first;
    auto client = simtest::StreamClient::ConnectTcp(port);
    ASSERT_NE(client, nullptr);

    auto serial = simtest::DataRead(simtest::kItemSerialNo, 31);
    ASSERT_EQ(client->Call(*serial, kWaitMs), 0);
    EXPECT_EQ(CUECP::CuecpFunction::FindParam("length", serial->GetRetParams())->GetByte(), 10);

    std::vector<uint8_t> image(1000);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    const uint32_t arm_id = 2;
    const uint32_t arm_address = 0x00100000;
    ASSERT_EQ(client->Call(*simtest::DataWrite(simtest::kItemFwStart, {}), kWaitMs), 0);
    for (uint32_t offset = 0; offset < image.size(); offset += 204) {
        const auto item = simtest::ChunkItem(arm_id, 1000, offset, arm_address, image);
        ASSERT_EQ(client->Call(*simtest::DataWrite(simtest::kItemFwImage, item), kWaitMs), 0);
    }
    ASSERT_EQ(client->Call(*simtest::DataWrite(simtest::kItemFwFinish, simtest::Be32(arm_id)), kWaitMs), 0);
    auto status = simtest::DataRead(simtest::kItemFwStatus, 28);
    ASSERT_EQ(client->Call(*status, kWaitMs), 0);
    const CUECP::CuecpParam* record = CUECP::CuecpFunction::FindParam("data", status->GetRetParams());
    ASSERT_EQ(record->GetSize(), 28);
    EXPECT_EQ(record->GetData()[19], 4) << "flashing completed";
    EXPECT_EQ(record->GetData()[23], 0) << "no device error";

    std::ifstream file(out / "device0-ARM.bin", std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(written, image);

    std::vector<int> offsets;
    std::vector<int> sequences;
    std::vector<int> acked;
    for (const QJsonObject& entry : ReadJournal(journal)) {
        const QString event = entry.value("event").toString();
        if (event == "request") {
            sequences.push_back(entry.value("seq").toInt(-1));
            EXPECT_EQ(entry.value("function").toString(), "ZEL_DATA");
            if (entry.value("data_id").toInt() == static_cast<int>(simtest::kItemFwImage)) {
                offsets.push_back(entry.value("image_offset").toInt(-1));
                EXPECT_EQ(entry.value("total_size").toInt(), 1000);
                EXPECT_EQ(entry.value("image_bytes").toInt(),
                          entry.value("image_offset").toInt() == 816 ? 184 : 204);
            }
        } else if (event == "ack") {
            acked.push_back(entry.value("seq").toInt(-1));
        }
    }
    EXPECT_EQ(offsets, (std::vector<int>{0, 204, 408, 612, 816}));
    const std::vector<int> expected_sequences = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(sequences, expected_sequences);
    EXPECT_EQ(acked, expected_sequences);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(SimProcessTest, PrintsEveryListenAddressAndTheSerialLineFirst) {
    SimProcess sim({"--listen", "127.0.0.1:0", "--devices", "2", "--serial", "pty"});
    ASSERT_TRUE(sim.Started());
    const uint16_t port = PortOf(sim.ReadLine());
    ASSERT_NE(port, 0);
    EXPECT_EQ(PortOf(sim.ReadLine()), port + 1);
    const std::string serial = sim.ReadLine();
    EXPECT_EQ(serial.rfind("serial line on /dev/", 0), 0U) << serial;
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(SimProcessTest, HelpNamesEveryOption) {
    SimProcess sim({"--help"});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.Wait(), 0);
    const std::string help = sim.Output();
    for (const char* option :
         {"--listen", "--devices", "--serial", "--serial-no", "--flash-ms", "--erase-ms", "--reboot-ms",
          "--out-dir", "--journal", "--nack", "--drop-every", "--answer-before-ack", "--corrupt-crc-every",
          "--device-error", "--never-complete", "--disconnect-after-chunks", "--ack-delay-ms"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST_F(SimProcessTest, BadOptionsExitWithTwoAndSayWhy) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--listen", "127.0.0.1"},
        {"--devices", "0"},
        {"--nack", "20"},
        {"--device-error", "5"},
        {"--flash-ms", "-1"},
        {"--serial", "/dev/ttyS0"},
        {"surplus"},
        {"--listen", "::1:6666"},
    };
    for (const auto& arguments : cases) {
        SimProcess sim(arguments);
        ASSERT_TRUE(sim.Started());
        EXPECT_EQ(sim.Wait(), 2) << arguments[0];
        EXPECT_NE(sim.Errors().find("qdm05-sim: "), std::string::npos) << arguments[0];
    }
}

}  // namespace
