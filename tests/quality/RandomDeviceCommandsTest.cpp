// Devices picked at random from all the protocol leaves to a device (qdm05-sim --freedoms
// random --seed N, docs/device-fields.md), one per seed and then fleets of several per seed,
// through every command of zel-fwupdate that talks to a device: update for every slot (with
// --state and a second run, with --verify), info, plan, update --manifest --reboot --verify,
// get and set, over TCP and, for the first seeds, update over the serial line. Every command must
// succeed with every image written equal, and its trace must count no read time-out waited out.
// A failing seed names the devices the simulator drew, as the options that replay each.
#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/quality/QualityJob.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ChildProcess;

constexpr uint32_t kSeeds = 8;
constexpr uint32_t kSerialSeeds = 3;
// Fleets: their seeds follow the single devices' so they draw other devices.
constexpr uint32_t kFleetSeeds = 4;
constexpr uint32_t kFleetSeedBase = 100;
constexpr int kFleetDevices = 3;
constexpr size_t kImageBytes = 1000;
// The delays the simulator picks stay within a third of this, far inside the command line's own
// read time-out; it picks the device's starting versions too, which the manifest counts on.
constexpr const char* kFreedomsWithinMs = "1500";
constexpr const char* kNoTimeOutWaited = "read time-outs waited out: 0\n";

struct Slot {
    const char* name;
    const char* option;
};
constexpr std::array<Slot, 4> kSlots = {
    {{"BIOS", "--bios"}, {"ARM", "--arm"}, {"DSP", "--dsp"}, {"FPGA", "--fpga"}}};

// One above the starting version the simulator drew for the slot ("--fw-version ARM=A.B.C.D" in
// the line it printed), as A.B.C.D.
std::string NextVersion(const std::string& picked, const std::string& slot) {
    const std::string option = "--fw-version " + slot + "=";
    const size_t at = picked.find(option);
    if (at == std::string::npos) {
        return "?";
    }
    uint32_t version = 0;
    const size_t start = at + option.size();
    std::istringstream parts(picked.substr(start, picked.find_first_of(" \n", start) - start));
    std::string part;
    while (std::getline(parts, part, '.')) {
        version = (version << 8) | static_cast<uint32_t>(std::stoul(part));
    }
    ++version;
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Bytes that differ per slot and per round, the frame delimiters among them.
std::string ImageBytes(size_t slot, int round) {
    std::string bytes(kImageBytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(0xFD + (i + slot * 3 + static_cast<size_t>(round)) % 7);
    }
    return bytes;
}

class RandomDeviceCommands : public testing::Test {
protected:
    // The simulator with the seed's devices; false when it did not start.
    bool StartSim(uint32_t seed, bool serial, int devices = 1) {
        std::vector<std::string> arguments = {"--listen",
                                              "127.0.0.1:0",
                                              "--devices",
                                              std::to_string(devices),
                                              "--out-dir",
                                              out_,
                                              "--freedoms",
                                              "random",
                                              "--seed",
                                              std::to_string(seed),
                                              "--freedoms-within",
                                              kFreedomsWithinMs};
        if (serial) {
            arguments.insert(arguments.end(), {"--serial", "pty"});
        }
        sim_ = std::make_unique<ChildProcess>(QDM05_SIM_PATH, arguments);
        hosts_.clear();
        for (int i = 0; i < devices; ++i) {
            hosts_.push_back("127.0.0.1:" + std::to_string(testsupport::ListeningPort(sim_->ReadLine())));
        }
        host_ = hosts_.front();
        const std::string serial_prefix = "serial line on ";
        if (serial) {
            const std::string line = sim_->ReadLine();
            serial_path_ = line.rfind(serial_prefix, 0) == 0
                               ? line.substr(serial_prefix.size(),
                                             line.find(' ', serial_prefix.size()) - serial_prefix.size())
                               : std::string();
        }
        picked_.clear();
        bool drawn = true;
        for (int i = 0; i < devices; ++i) {
            const std::string line = sim_->ReadLine();
            drawn = drawn && line.rfind("freedoms from seed", 0) == 0;
            picked_ += (i > 0 ? "\n" : "") + line;
        }
        const std::string hosts_file = "hosts-" + std::to_string(seed);
        std::string listed;
        for (const std::string& host : hosts_) {
            drawn = drawn && host != "127.0.0.1:0";
            listed += host + "\n";
        }
        hosts_file_ = folder_.Write(hosts_file, listed);
        return drawn && (!serial || !serial_path_.empty());
    }

    // Runs zel-fwupdate with --debug-trace; true when it succeeded without a time-out waited out.
    bool Run(std::vector<std::string> arguments) {
        arguments.push_back("--debug-trace");
        ChildProcess cli(ZEL_FWUPDATE_PATH, arguments);
        const int exit_code = cli.Wait();
        const bool clean = cli.Errors().find(kNoTimeOutWaited) != std::string::npos;
        EXPECT_EQ(exit_code, 0) << Said(arguments, cli);
        EXPECT_TRUE(clean) << Said(arguments, cli);
        return exit_code == 0 && clean;
    }

    // The images of one round, one file per slot, and the options that name them.
    std::vector<std::string> WriteImages(int round) {
        std::vector<std::string> options;
        for (size_t slot = 0; slot < kSlots.size(); ++slot) {
            const std::string file = std::string(kSlots[slot].name) + "-" + std::to_string(round) + ".bin";
            folder_.Write(file, ImageBytes(slot, round));
            options.insert(options.end(), {kSlots[slot].option, folder_.File(file)});
        }
        return options;
    }

    // Every slot's image as each device completed it last is the round's.
    bool ImagesWritten(int round, int devices = 1) {
        bool equal = true;
        for (int device = 0; device < devices; ++device) {
            for (size_t slot = 0; slot < kSlots.size(); ++slot) {
                const std::string flashed =
                    ReadFile(out_ + "/device" + std::to_string(device) + "-" + kSlots[slot].name + ".bin");
                EXPECT_TRUE(flashed == ImageBytes(slot, round))
                    << "round " << round << ", device " << device << " " << kSlots[slot].name << " ("
                    << picked_ << ")";
                equal = equal && flashed == ImageBytes(slot, round);
            }
        }
        return equal;
    }

    // A manifest of the round's images, each one version above the simulator's start.
    std::string WriteManifest(int round) {
        std::string text = R"({"format": 1, "images": [)";
        for (size_t slot = 0; slot < kSlots.size(); ++slot) {
            const std::string file = std::string(kSlots[slot].name) + "-" + std::to_string(round) + ".bin";
            const QByteArray bytes = QByteArray::fromStdString(ImageBytes(slot, round));
            const std::string sha256 =
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
            text += std::string(slot > 0 ? ", " : "") + R"({"slot": ")" + kSlots[slot].name +
                    R"(", "file": ")" + file + R"(", "sha256": ")" + sha256 + R"(", "version": ")" +
                    NextVersion(picked_, kSlots[slot].name) + "\"}";
        }
        return folder_.Write("fleet.json", text + "]}");
    }

    std::string Said(const std::vector<std::string>& arguments, const ChildProcess& cli) const {
        std::string command;
        for (const std::string& word : arguments) {
            command += " " + word;
        }
        return picked_ + "\nzel-fwupdate" + command + "\n" + cli.Output() + cli.Errors();
    }

    testsupport::TempFolder folder_{"random_device"};
    std::string out_ = folder_.File("flashed");
    std::string log_ = folder_.File("update.log");
    std::unique_ptr<ChildProcess> sim_;
    std::vector<std::string> hosts_;
    std::string hosts_file_;
    std::string host_;
    std::string serial_path_;
    std::string picked_;
};

TEST_F(RandomDeviceCommands, EveryCommandSucceedsWithoutATimeOutWaitedOut) {
    const uint32_t seeds = quality::RandomDeviceSeeds(kSeeds);
    std::string table = "| seed | device | commands OK |\n|---|---|---|\n";
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        const bool serial = seed <= kSerialSeeds;
        ASSERT_TRUE(StartSim(seed, serial)) << "seed " << seed;
        int ok = 0;
        std::vector<std::string> update = {"update", "--host", host_, "--no-reboot", "--log", log_};
        const std::vector<std::string> images = WriteImages(0);
        update.insert(update.end(), images.begin(), images.end());
        ok += Run(update) && ImagesWritten(0) ? 1 : 0;
        if (serial) {
            std::vector<std::string> over_line = {"update",      "--serial", serial_path_,
                                                  "--no-reboot", "--log",    log_};
            const std::vector<std::string> again = WriteImages(1);
            over_line.insert(over_line.end(), again.begin(), again.end());
            ok += Run(over_line) && ImagesWritten(1) ? 1 : 0;
        }
        ok += Run({"info", "--host", host_}) ? 1 : 0;
        WriteImages(2);
        const std::string manifest = WriteManifest(2);
        ok += Run({"plan", "--manifest", manifest, "--host", host_}) ? 1 : 0;
        ok +=
            Run({"update", "--manifest", manifest, "--host", host_, "--reboot", "--verify", "--log", log_}) &&
                    ImagesWritten(2)
                ? 1
                : 0;
        ok += Run({"set", "PORT", "id=HTTP", "value=8080", "--host", host_}) ? 1 : 0;
        ok += Run({"get", "PORT", "id=HTTP", "--host", host_}) ? 1 : 0;
        table += "| " + std::to_string(seed) + " | " + picked_ + " | " + std::to_string(ok) + " |\n";
        sim_.reset();
    }
    std::printf("%s", table.c_str());
}

// Fleets of random devices: serial numbers of any length that share long prefixes, texts of
// the identification functions that are cut short, unrelated or the same on every device.
TEST_F(RandomDeviceCommands, EveryCommandUpdatesAFleetOfRandomDevices) {
    const uint32_t seeds = quality::RandomDeviceSeeds(kFleetSeeds);
    std::string table = "| seed | devices | commands OK |\n|---|---|---|\n";
    for (uint32_t seed = kFleetSeedBase + 1; seed <= kFleetSeedBase + seeds; ++seed) {
        const bool serial = seed <= kFleetSeedBase + kSerialSeeds;
        ASSERT_TRUE(StartSim(seed, serial, kFleetDevices)) << "seed " << seed << "\n" << picked_;
        const std::string round = std::to_string(seed);
        int ok = 0;
        const auto update = [&](std::vector<std::string> arguments, int images_round) {
            const std::vector<std::string> images = WriteImages(images_round);
            arguments.insert(arguments.end(), images.begin(), images.end());
            return Run(arguments) && ImagesWritten(images_round, kFleetDevices) ? 1 : 0;
        };
        const std::string state = folder_.File("slots-" + round + ".state");
        const std::vector<std::string> by_state = {"update", "--hosts-file", hosts_file_, "--state",
                                                   state,    "--no-reboot",  "--log",     log_};
        ok += update(by_state, 0);
        ok += update(by_state, 0);  // every device skipped by its serial number
        // The manifest names one version above the fleet's starting one: before any reboot.
        WriteImages(2);
        const std::string manifest = WriteManifest(2);
        ok += Run({"plan", "--manifest", manifest, "--hosts-file", hosts_file_}) ? 1 : 0;
        const std::vector<std::string> by_manifest = {
            "update",       "--manifest", manifest,
            "--hosts-file", hosts_file_,  "--reboot",
            "--verify",     "--state",    folder_.File("manifest-" + round + ".state"),
            "--log",        log_};
        ok += Run(by_manifest) && ImagesWritten(2, kFleetDevices) ? 1 : 0;
        ok += Run(by_manifest) ? 1 : 0;  // every image installed already
        ok += update({"update", "--hosts-file", hosts_file_, "--reboot", "--verify", "--state",
                      folder_.File("verify-" + round + ".state"), "--log", log_},
                     1);
        if (serial) {
            std::vector<std::string> over_line = {"update",      "--serial", serial_path_,
                                                  "--no-reboot", "--log",    log_};
            const std::vector<std::string> images = WriteImages(3);
            over_line.insert(over_line.end(), images.begin(), images.end());
            ok += Run(over_line) && ImagesWritten(3) ? 1 : 0;
        }
        ok += Run({"info", "--hosts-file", hosts_file_}) ? 1 : 0;
        for (const std::string& host : hosts_) {
            ok += Run({"set", "PORT", "id=HTTP", "value=8080", "--host", host}) ? 1 : 0;
            ok += Run({"get", "PORT", "id=HTTP", "--host", host}) ? 1 : 0;
        }
        table += "| " + round + " | " + picked_ + " | " + std::to_string(ok) + " |\n";
        sim_.reset();
    }
    std::printf("%s", table.c_str());
}

}  // namespace
