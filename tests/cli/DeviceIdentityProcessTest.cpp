// A device is named by data item 20, the serial number its update job reads (up to 31
// characters), never by the ten characters of its serial-number function: devices whose item 20
// is longer than ten characters, or whose numbers share their first ten, update through every
// path that compares identities.
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// The summary's devices by their serial numbers, each with its result.
std::map<std::string, std::string> ResultsBySerialNo(const std::string& output) {
    std::map<std::string, std::string> results;
    for (const QJsonObject& event : JsonLines(output)) {
        if (event.value("event").toString() == "summary") {
            for (const QJsonValue& device : event.value("devices").toArray()) {
                results[device.toObject().value("serial_no").toString().toStdString()] =
                    device.toObject().value("result").toString().toStdString();
            }
        }
    }
    return results;
}

class DeviceIdentityTest : public UpdateProcessTest {
protected:
    // A simulator of `devices` devices numbered from serial_no up; their hosts file.
    std::string StartFleet(const std::string& serial_no, int devices) {
        const std::vector<int> ports = StartSim({"--devices", std::to_string(devices), "--serial-no",
                                                 serial_no, "--flash-ms", "0", "--reboot-ms", "200"});
        EXPECT_EQ(ports.size(), static_cast<size_t>(devices));
        const std::string hosts = (dir_ / ("hosts-" + serial_no)).string();
        std::ofstream file(hosts);
        for (const int port : ports) {
            file << "127.0.0.1:" << port << "\n";
        }
        return hosts;
    }
};

// Each row once without a state file and once with one (read twice: the second run skips every
// device by the serial number its job recorded).
TEST_F(DeviceIdentityTest, SerialNumbersLongerThanTenCharactersOrSharingTheirFirstTenUpdate) {
    struct Row {
        const char* serial_no;
        int devices;
        std::set<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"QDM05.123456", 1, {"QDM05.123456"}},
        {"QDM05.00123456", 3, {"QDM05.00123456", "QDM05.00123457", "QDM05.00123458"}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
         2,
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01235"}}};
    const std::vector<std::vector<std::string>> ways = {{}, {"--verify", "--reboot"}};
    const std::string image = MakeImage("arm.bin", 700);
    for (const Row& row : rows) {
        const std::string hosts = StartFleet(row.serial_no, row.devices);
        for (const std::vector<std::string>& way : ways) {
            const std::string state =
                (dir_ / (std::string(row.serial_no) + std::to_string(way.size()))).string();
            std::vector<std::string> arguments = {"update",  "--hosts-file", hosts,    "--arm", image,
                                                  "--state", state,          "--json", "--log", Log()};
            arguments.insert(arguments.end(), way.begin(), way.end());
            if (way.empty()) {
                arguments.push_back("--no-reboot");
            }
            SCOPED_TRACE(std::string(row.serial_no) + (way.empty() ? "" : " --verify"));
            for (const char* expected_result : {"OK", "skipped"}) {
                auto cli = RunCli(arguments);
                EXPECT_EQ(cli->Wait(), 0) << cli->Output() << cli->Errors();
                const std::map<std::string, std::string> results = ResultsBySerialNo(cli->Output());
                std::set<std::string> serial_numbers;
                for (const auto& [serial_no, result] : results) {
                    serial_numbers.insert(serial_no);
                    EXPECT_EQ(result, expected_result) << serial_no;
                }
                EXPECT_EQ(serial_numbers, row.expected);
            }
            std::set<std::string> recorded;
            for (const QJsonObject& record : JsonLines(ReadText(state))) {
                recorded.insert(record.value("serial_no").toString().toStdString());
            }
            EXPECT_EQ(recorded, row.expected);
        }
        sims_.clear();
    }
}

// info shows both texts: the one that names the device and the function's ten characters.
TEST_F(DeviceIdentityTest, InfoShowsTheSerialNumberThatNamesTheDeviceBesideTheFunctionsText) {
    const std::string hosts = StartFleet("QDM05.123456", 1);
    auto cli = RunCli({"info", "--hosts-file", hosts, "--json"});
    EXPECT_EQ(cli->Wait(), 0) << cli->Errors();
    const std::vector<QJsonObject> answer = JsonLines(cli->Output());
    ASSERT_EQ(answer.size(), 1u) << cli->Output();
    const QJsonObject device = answer[0].value("devices").toArray().at(0).toObject();
    EXPECT_EQ(device.value("serial_no").toString(), "QDM05.123456");
    EXPECT_EQ(device.value("serial_no_function").toString(), "QDM05.1234");
}

}  // namespace
}  // namespace clitest
