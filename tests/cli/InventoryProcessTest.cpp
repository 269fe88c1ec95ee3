/*
 * Runs the info command as a process of its own against two simulated devices and one port where
 * nobody listens, and checks its output as table, CSV and JSON. Fleet starts the simulator, fills
 * devices_ and writes the hosts file, so it must run before a test reads devices_. One unreachable
 * device is enough for exit code 1, yet every device is still listed, in the order of the file.
 */
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"
#include "tests/io/LoopbackPeer.h"

namespace clitest {
namespace {

class InventoryProcessTest : public CliProcessTest {
protected:
    // Two simulated devices and, last, a port nobody listens on; returns the hosts file.
    std::string Fleet() {
        // The simulator counts the serial number up from device to device, so the second one has
        // 777.000002.
        const std::vector<int> ports = StartSim({"--devices", "2", "--serial-no", "777.000001"});
        // An ASSERT needs a function returning void, so this only records the failure; at() below
        // then throws if a port is missing.
        EXPECT_EQ(ports.size(), 2u);
        devices_ = {"127.0.0.1:" + std::to_string(ports.at(0)), "127.0.0.1:" + std::to_string(ports.at(1)),
                    "127.0.0.1:" + std::to_string(closed_.Port())};
        const std::string path = (dir_ / "fleet.txt").string();
        std::ofstream file(path);
        // The comment and the empty line must not count as devices. The stream closes when the
        // function returns, so the file is complete before the command starts.
        file << "# test fleet\n" << devices_[0] << "\n" << devices_[1] << "\n\n" << devices_[2] << "\n";
        return path;
    }

    std::vector<std::string> devices_;
    // A member, so that the port stays reserved until the test is over and no other program begins
    // to listen on it.
    UnlistenedPort closed_;
};

TEST_F(InventoryProcessTest, TableListsEveryDeviceInFileOrderAndExitsOneForTheUnreachable) {
    auto cli = RunCli({"info", "--hosts-file", Fleet(), "--parallel", "2"});
    EXPECT_EQ(cli->Wait(), 1) << cli->Errors();
    const std::vector<std::string> lines = Lines(cli->Output());
    // A header, three devices and the closing summary.
    ASSERT_EQ(lines.size(), 5u) << cli->Output();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[0].rfind("DEVICE", 0), 0u);
    EXPECT_NE(lines[0].find("ARM"), std::string::npos);
    // The simulator's first ARM version, one part per byte.
    EXPECT_NE(lines[1].find(devices_[0] + "  777.000001"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("1.2.0.3"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("reachable"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("777.000002"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("not reachable: the connection to the device could not be made: connection "
                            "refused by " +
                            devices_[2]),
              std::string::npos)
        << lines[3];
    EXPECT_EQ(lines[4].rfind("2 of 3 devices reachable.", 0), 0u) << lines[4];
}

TEST_F(InventoryProcessTest, CsvHasOneRecordPerDeviceWithBothFormsOfEachVersion) {
    auto cli = RunCli({"info", "--hosts-file", Fleet(), "--csv"});
    EXPECT_EQ(cli->Wait(), 1);
    const std::vector<std::string> lines = Lines(cli->Output());
    // The header and three records: unlike the table, CSV has no summary line, which a reading
    // program would take for a record.
    ASSERT_EQ(lines.size(), 4u) << cli->Output();
    EXPECT_EQ(lines[0],
              "device,serial_no,device_type,ARM,ARM_raw,DSP,DSP_raw,MIB,MIB_raw,BIOS,BIOS_raw,FPGA,FPGA_raw,"
              "reachable,reason");
    EXPECT_EQ(lines[1], devices_[0] +
                            ",777.000001,1285,1.2.0.3,16908291,1.0.0.7,16777223,1.0.0.1,16777217,1.0.0.2,"
                            "16777218,1.0.0.4,16777220,yes,");
    // The twelve columns from serial_no to FPGA_raw stay empty but keep their commas, so "no"
    // still falls under reachable, the 14th of 15 columns.
    EXPECT_EQ(lines[3], devices_[2] +
                            ",,,,,,,,,,,,,no,the connection to the device could not be made: connection "
                            "refused by " +
                            devices_[2]);
}

TEST_F(InventoryProcessTest, JsonGivesEachDeviceWithItsVersionsOrItsReason) {
    auto cli = RunCli({"info", "--hosts-file", Fleet(), "--json"});
    EXPECT_EQ(cli->Wait(), 1);
    const std::vector<QJsonObject> objects = JsonLines(cli->Output());
    // The whole answer is one object on one line, with the devices in an array inside it.
    ASSERT_EQ(objects.size(), 1u) << cli->Output();
    const QJsonArray devices = objects[0]["devices"].toArray();
    ASSERT_EQ(devices.size(), 3);
    const QJsonObject first = devices[0].toObject();
    EXPECT_EQ(first["device"].toString().toStdString(), devices_[0]);
    EXPECT_TRUE(first["reachable"].toBool());
    EXPECT_EQ(first["serial_no"].toString(), "777.000001");
    EXPECT_EQ(first["device_type"].toInt(), 1285);
    const QJsonObject arm = first["versions"].toObject()["ARM"].toObject();
    EXPECT_EQ(arm["version"].toString(), "1.2.0.3");
    // In JSON the raw version is a number, while the readable one is a string.
    EXPECT_EQ(arm["raw"].toInteger(), 16908291);
    const QJsonObject unreachable = devices[2].toObject();
    EXPECT_FALSE(unreachable["reachable"].toBool());
    EXPECT_NE(unreachable["reason"].toString().toStdString().find("connection refused"), std::string::npos);
}

TEST_F(InventoryProcessTest, AllReachableExitsZero) {
    const std::vector<int> ports = StartSim({});
    ASSERT_EQ(ports.size(), 1u);
    const std::string path = (dir_ / "one.txt").string();
    // The stream is a temporary and closes at the end of this statement, before the command opens
    // the file.
    std::ofstream(path) << "127.0.0.1:" << ports[0] << "\n";
    auto cli = RunCli({"info", "--hosts-file", path});
    EXPECT_EQ(cli->Wait(), 0) << cli->Output() << cli->Errors();
}

}  // namespace
}  // namespace clitest
