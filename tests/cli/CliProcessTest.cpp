/*
 * Starts the simulator and the update tool as child processes and turns what they print into
 * values a test can compare. StartSim stores each simulator in sims_, which keeps it until
 * TearDown; StartSimOnSerialLine builds on it and reads one more line from the simulator just
 * stored. Lines is the base of JsonLines and LogTexts, while ShapeOf reduces a JSON object to a
 * set of paths and types.
 */
#include "tests/cli/CliProcessTest.h"

#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <fstream>
#include <iterator>
#include <sstream>

namespace clitest {

namespace {

// "[YYYY-MM-DD hh:mm:ss] " with digits where the pattern has 9.
bool HasStamp(const std::string& line) {
    // Its 22 characters are what LogTexts cuts off as kStampChars, so the two must change
    // together.
    const std::string pattern = "[9999-99-99 99:99:99] ";
    if (line.size() < pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (pattern[i] == '9' ? !digit : line[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CliProcessTest::TearDown() {
    sims_.clear();
}

std::vector<int> CliProcessTest::StartSim(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--listen", "127.0.0.1:0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    auto sim = std::make_unique<ChildProcess>(QDM05_SIM_PATH, all);
    std::vector<int> ports;
    // A line without a port ends the loop, so a simulator that fails at once gives an empty list.
    for (std::string line = sim->ReadLine(); ListeningPort(line) != 0;) {
        ports.push_back(ListeningPort(line));
        // The simulator prints one line per device, all at once.
        const auto& devices = std::find(arguments.begin(), arguments.end(), "--devices");
        // Stops without reading on, since StartSimOnSerialLine needs the next line. With --devices
        // 3 it stops after three ports; the word after --devices must be a number.
        if (devices == arguments.end() || static_cast<int>(ports.size()) == std::stoi(*(devices + 1))) {
            break;
        }
        line = sim->ReadLine();
    }
    sims_.push_back(std::move(sim));
    return ports;
}

std::string CliProcessTest::StartSimOnSerialLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--serial", "pty"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Exactly one port is accepted, so --devices 2 gives an empty path.
    if (StartSim(all).size() != 1) {
        return {};
    }
    const std::string announced = sims_.back()->ReadLine();  // "serial line on PATH (device 0)"
    const std::string prefix = "serial line on ";
    if (announced.rfind(prefix, 0) != 0) {
        return {};
    }
    // In "serial line on /dev/pts/3 (device 0)" the prefix is 15 long and the next space is at 25,
    // so 10 characters are taken.
    return announced.substr(prefix.size(), announced.find(' ', prefix.size()) - prefix.size());
}

std::unique_ptr<ChildProcess> CliProcessTest::RunCli(const std::vector<std::string>& arguments) {
    return std::make_unique<ChildProcess>(ZEL_FWUPDATE_PATH, arguments);
}

std::string CliProcessTest::MakeImage(const std::string& name, size_t bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream file(path, std::ios::binary);
    for (size_t i = 0; i < bytes; ++i) {
        // Bytes run 1, 8, 15 and so on, wrapping at 256: byte 36 is 253, byte 37 is 4.
        file.put(static_cast<char>(i * 7 + 1));
    }
    return path.string();
}

std::string CliProcessTest::ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A final line break adds no empty line, and a '\r' stays in the line, where LogTexts checks for
// it.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

// Field names and JSON types, nested objects and the first element of arrays included, as
// "path:type" lines. Null counts as any type: a documented field may be null when a reading failed.
void Shape(const QJsonValue& value, const std::string& path, std::set<std::string>& out) {
    switch (value.type()) {
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                Shape(it.value(), path + "." + it.key().toStdString(), out);
            }
            return;
        }
        // {"a":[{"b":1}]} gives ".a:array" and ".a[].b:number"; an empty array gives only its own
        // line.
        case QJsonValue::Array:
            out.insert(path + ":array");
            if (!value.toArray().isEmpty()) {
                Shape(value.toArray().at(0), path + "[]", out);
            }
            return;
        case QJsonValue::String:
            out.insert(path + ":string");
            return;
        case QJsonValue::Double:
            out.insert(path + ":number");
            return;
        case QJsonValue::Bool:
            out.insert(path + ":boolean");
            return;
        default:
            out.insert(path + ":null");
            return;
    }
}

}  // namespace

std::set<std::string> ShapeOf(const QJsonObject& event) {
    std::set<std::string> shape;
    Shape(event, "", shape);
    return shape;
}

std::vector<QJsonObject> JsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    for (const std::string& line : Lines(text)) {
        // A line that is no JSON object becomes an empty one instead of being dropped, so indexes
        // stay those of the lines.
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    return objects;
}

std::vector<std::string> LogTexts(const std::string& log) {
    constexpr size_t kStampChars = 22;
    std::vector<std::string> texts;
    for (const std::string& line : Lines(log)) {
        // HasStamp goes first: it fails on an empty line, on which back() must not be called.
        EXPECT_TRUE(HasStamp(line) && line.back() == '\r') << line;
        // A line of 30 characters gives 7: the stamp's 22 and the final '\r' are dropped.
        texts.push_back(line.size() > kStampChars ? line.substr(kStampChars, line.size() - kStampChars - 1)
                                                  : line);
    }
    return texts;
}

}  // namespace clitest
