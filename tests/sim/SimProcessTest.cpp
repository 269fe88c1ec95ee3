/*
 * Starts the built simulator as a child process and checks it from outside, through its command
 * line, printed lines, exit codes, network port, journal and image files. A test starts the
 * process, reads the listen line to learn the port and, where needed, connects a client to it. The
 * printed lines are read one after another, so their order is part of what is tested. Processes
 * that keep running are ended with Stop(), while those that print help or refuse their options end
 * by themselves.
 */
#include <signal.h>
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

#include "tests/sim/SimTestPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 10000;

using testsupport::ChildProcess;
using testsupport::ListeningPort;

// The built simulator, run with arguments.
class SimProcess : public ChildProcess {
public:
    explicit SimProcess(const std::vector<std::string>& arguments)
        : ChildProcess(QDM05_SIM_PATH, arguments) {}

    // SIGTERM asks the simulator to end by itself, so the 0 the tests expect shows an orderly
    // exit; a process killed by the signal would not have one.
    int Stop() {
        Signal(SIGTERM);
        return Wait();
    }
};

uint16_t PortOf(const std::string& line) {
    return static_cast<uint16_t>(ListeningPort(line));
}

// Expects one JSON object per line. A file that cannot be opened gives an empty list, and a line
// that is not valid JSON gives an empty object, so either shows up in the comparisons and not as
// an error here.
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
    // Must stand before dir_, which is initialised from it; members are initialised in the order
    // they are declared.
    testsupport::TempFolder folder_{"qdm05_sim_process"};
    const fs::path& dir_ = folder_.Path();
};

TEST_F(SimProcessTest, UploadsAThousandByteImageThroughZelData) {
    const fs::path journal = dir_ / "journal.jsonl";
    const fs::path out = dir_ / "images";
    // Port 0 avoids clashes between test runs, and a flash time of 0 lets the first status read
    // after the upload already find the image completed.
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
        // Wraps at 256 but differs from chunk to chunk: the first starts with 7 and the second, at
        // offset 204, with 187.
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
    // The record holds big-endian words, so byte 19 is the low byte of the state word at 16 and
    // byte 23 that of the error word at 20.
    EXPECT_EQ(record->GetData()[19], 4) << "flashing completed";
    EXPECT_EQ(record->GetData()[23], 0) << "no device error";

    std::ifstream file(out / "device0-ARM.bin", std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(written, image);

    std::vector<int> offsets;
    std::vector<int> sequences;
    std::vector<int> acked;
    // Read while the simulator is still running, so the entries must already be in the file and
    // not held back until it exits.
    for (const QJsonObject& entry : ReadJournal(journal)) {
        const QString event = entry.value("event").toString();
        if (event == "request") {
            sequences.push_back(entry.value("seq").toInt(-1));
            EXPECT_EQ(entry.value("function").toString(), "ZEL_DATA");
            // A missing data_id reads as 0 here, so such an entry is not taken for a chunk.
            if (entry.value("data_id").toInt() == static_cast<int>(simtest::kItemFwImage)) {
                offsets.push_back(entry.value("image_offset").toInt(-1));
                EXPECT_EQ(entry.value("total_size").toInt(), 1000);
                // The last chunk starts at 816 and carries the remaining 184 of the 1000 bytes.
                EXPECT_EQ(entry.value("image_bytes").toInt(),
                          entry.value("image_offset").toInt() == 816 ? 184 : 204);
            }
        } else if (event == "ack") {
            acked.push_back(entry.value("seq").toInt(-1));
        }
    }
    EXPECT_EQ(offsets, (std::vector<int>{0, 204, 408, 612, 816}));
    // The serial number read takes 0, start 1, the five chunks 2 to 6, finish 7 and the status
    // read 8.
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
    // Just the first port is left to the system; the second device listens on the one after it.
    EXPECT_EQ(PortOf(sim.ReadLine()), port + 1);
    const std::string serial = sim.ReadLine();
    // Searching backwards from position 0 can match nowhere but at the start, so this tests for a
    // prefix.
    EXPECT_EQ(serial.rfind("serial line on /dev/", 0), 0U) << serial;
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(SimProcessTest, HelpNamesEveryOption) {
    SimProcess sim({"--help"});
    ASSERT_TRUE(sim.Started());
    // Waits without a signal: after printing its help the simulator has to end on its own.
    EXPECT_EQ(sim.Wait(), 0);
    const std::string help = sim.Output();
    for (const char* option : {"--listen",
                               "--devices",
                               "--serial",
                               "--serial-no",
                               "--flash-ms",
                               "--erase-ms",
                               "--reboot-ms",
                               "--out-dir",
                               "--journal",
                               "--nack",
                               "--drop-every",
                               "--answer-before-ack",
                               "--corrupt-crc-every",
                               "--device-error",
                               "--never-complete",
                               "--disconnect-after-chunks",
                               "--ack-delay-ms",
                               "--device-type",
                               "--fw-version",
                               "--own-sequence",
                               "--fill-free-words",
                               "--echoed-fields",
                               "--late-count-ms",
                               "--answer-delay-ms",
                               "--stream-pieces",
                               "--frame-address",
                               "--wildcard-crc-every",
                               "--nack-extra",
                               "--unacknowledged-reboot",
                               "--zero-total",
                               "--state-path",
                               "--flash-progress",
                               "--info-serial-no",
                               "--serial-function-no",
                               "--info-name",
                               "--info-firmware",
                               "--info-rights",
                               "--uptime-start",
                               "--freedoms",
                               "--seed",
                               "--freedoms-within"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST_F(SimProcessTest, BadOptionsExitWithTwoAndSayWhy) {
    // Covers missing parts, values out of range and options that do not go together. A seed alone
    // is refused, though it is accepted with random freedoms, and random freedoms refuse the
    // options set beside them here. 256 and 65536 are one more than one and two bytes can hold,
    // and the two --info texts have eleven and seventeen characters.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--listen", "127.0.0.1"},
        {"--devices", "0"},
        {"--devices", "1025"},
        {"--nack", "20"},
        {"--device-error", "5"},
        {"--flash-ms", "-1"},
        {"--serial", "/dev/ttyS0"},
        {"surplus"},
        {"--listen", "::1:6666"},
        {"--device-type", "odd:x"},
        {"--fw-version", "ARM=1.2.0"},
        {"--echoed-fields", "some"},
        {"--freedoms", "all"},
        {"--seed", "3"},
        {"--freedoms", "random", "--own-sequence", "3"},
        {"--freedoms", "random", "--flash-ms", "0"},
        {"--freedoms", "random", "--serial-no", "X"},
        {"--state-path", "3@10"},
        {"--state-path", "4"},
        {"--stream-pieces", "0@1"},
        {"--nack-extra", "256"},
        {"--info-serial-no", "ELEVEN-CHAR"},
        {"--info-name", "seventeen chars.."},
        {"--uptime-start", "1:24:0:0"},
        {"--flash-progress", "some"},
        {"--frame-address", "65536"},
    };
    for (const auto& arguments : cases) {
        SimProcess sim(arguments);
        ASSERT_TRUE(sim.Started());
        // Exit code 2 and a message on the error output belong together; the first argument is
        // printed to show which case failed.
        EXPECT_EQ(sim.Wait(), 2) << arguments[0];
        EXPECT_NE(sim.Errors().find("qdm05-sim: "), std::string::npos) << arguments[0];
    }
}

// The words of a line as a POSIX shell splits them: spaces apart, '...' quoting, \' a quote.
std::vector<std::string> ShellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // in_word is kept apart from the text in word because a word can be empty: '' has to give an
    // empty argument, which word.empty() could not tell from a gap between words.
    bool quoted = false;
    bool in_word = false;
    bool escaped = false;
    for (const char c : line) {
        // Comes first so that the character after a backslash is taken as it is, be it a space, a
        // quote or another backslash. 'it'\''s' thus gives the one word it's: the quotes close, a
        // literal quote is added and the quotes open again.
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == '\\' && !quoted) {
            // Inside quotes a backslash is ordinary text and falls through to the last branch, as
            // in a shell.
            escaped = true;
            in_word = true;
        } else if (c == '\'') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            // Several spaces in a row add no empty words, since in_word is already false after the
            // first of them.
            if (in_word) {
                words.push_back(word);
            }
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // The last word has no space after it, so it is added here.
    if (in_word) {
        words.push_back(word);
    }
    return words;
}

// One line per device after the listen lines, the options that make the same device alone: the
// same seed and index give the same line whatever the size of the fleet, and the options start
// that device on their own.
TEST_F(SimProcessTest, RandomFreedomsPrintWhatTheSeedPickedForEachDevice) {
    std::vector<std::string> lines;
    for (const char* devices : {"3", "2"}) {
        SimProcess sim(
            {"--listen", "127.0.0.1:0", "--devices", devices, "--freedoms", "random", "--seed", "7"});
        ASSERT_TRUE(sim.Started());
        // The listen lines of all devices come first and have to be read off before the freedoms
        // lines can be reached.
        for (int i = 0; i < std::stoi(devices); ++i) {
            ASSERT_NE(PortOf(sim.ReadLine()), 0);
        }
        for (int i = 0; i < std::stoi(devices); ++i) {
            lines.push_back(sim.ReadLine());
            const std::string prefix = "freedoms from seed 7, device " + std::to_string(i) + ": ";
            EXPECT_EQ(lines.back().rfind(prefix, 0), 0U) << lines.back();
        }
        EXPECT_EQ(sim.Stop(), 0);
    }
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], lines[4]);
    // Two devices of the same fleet must differ, or the index would play no part in the picks.
    EXPECT_NE(lines[0], lines[1]);

    // The first ": " is the one that ends the prefix after the device index, and the options start
    // two characters further on.
    const std::string options = lines[1].substr(lines[1].find(": ") + 2);
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0"};
    const std::vector<std::string> words = ShellWords(options);
    arguments.insert(arguments.end(), words.begin(), words.end());
    SimProcess alone(arguments);
    ASSERT_TRUE(alone.Started());
    const std::string listening = alone.ReadLine();
    // A line without a port means the options were not accepted, so they are printed with the
    // error output.
    EXPECT_NE(PortOf(listening), 0) << options << "\n" << alone.Errors();
    // Must hold before words[1] can be taken as the serial number, which the device started alone
    // then shows in its listen line.
    ASSERT_EQ(words[0], "--serial-no");
    EXPECT_NE(listening.find("S/N " + words[1] + ")"), std::string::npos) << listening;
    EXPECT_EQ(alone.Stop(), 0);
}

}  // namespace
