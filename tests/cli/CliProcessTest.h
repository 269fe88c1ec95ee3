#pragma once

#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace clitest {

using testsupport::ChildProcess;
using testsupport::ListeningPort;

// A running qdm05-sim and what zel-fwupdate runs against it, in a fresh folder per test.
class CliProcessTest : public testing::Test {
protected:
    void TearDown() override;

    // Starts a simulator on free ports; the ports of its devices, none when it did not start.
    std::vector<int> StartSim(const std::vector<std::string>& arguments);
    // Starts a simulator that also serves its device on a pseudo-terminal; the terminal's path,
    // empty when it did not start.
    std::string StartSimOnSerialLine(const std::vector<std::string>& arguments);
    // Runs zel-fwupdate to its end.
    std::unique_ptr<ChildProcess> RunCli(const std::vector<std::string>& arguments);
    // A file of that size (bytes counted up) in the test's folder.
    std::string MakeImage(const std::string& name, size_t bytes);
    std::string ReadText(const std::filesystem::path& path);

    testsupport::TempFolder folder_{"zel_cli"};
    const std::filesystem::path& dir_ = folder_.Path();
    std::vector<std::unique_ptr<ChildProcess>> sims_;
};

// The update tests' log file in the test's folder.
class UpdateProcessTest : public CliProcessTest {
protected:
    std::string Log() const { return (dir_ / "update.log").string(); }
};

std::vector<std::string> Lines(const std::string& text);
// One JSON object per line, as --json prints them.
std::vector<QJsonObject> JsonLines(const std::string& text);
// Field names and JSON types of an object, nested objects and the first element of arrays
// included, as "path:type"; null counts as any type.
std::set<std::string> ShapeOf(const QJsonObject& object);
// The log's lines without their time stamps, which must have the desktop tool's form.
std::vector<std::string> LogTexts(const std::string& log);

}  // namespace clitest
