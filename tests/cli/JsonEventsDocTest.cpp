/*
 * Runs the command line tool against a simulated device and holds its JSON output to the examples
 * in docs/json-events.md. One test runs an update, finds the example for each printed event by its
 * name and compares the two shapes, then compares both sets of names, so that neither the program
 * nor the document can gain an event alone. The other test compares the answer of info --json with
 * the block marked as the inventory, for a device named directly and for one from a hosts file.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// The examples of docs/json-events.md by event name: every ```json block holds one event.
std::map<QString, QJsonObject> DocumentedEvents(const std::string& doc) {
    std::map<QString, QJsonObject> events;
    // The lazy capture ends at the first closing fence, and the dot has to match newlines because
    // an example spans lines. The inventory block is passed over, as a newline must follow json
    // directly.
    static const QRegularExpression block("```json\\n(.*?)\\n```",
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto match = block.globalMatch(QString::fromStdString(doc)); match.hasNext();) {
        // Text that does not parse becomes an empty object, which the next line reports.
        const QJsonObject example = QJsonDocument::fromJson(match.next().captured(1).toUtf8()).object();
        EXPECT_FALSE(example.isEmpty()) << "an example that is no JSON object";
        // Of two examples with the same event name, the later one stays.
        events[example.value("event").toString()] = example;
    }
    return events;
}

class JsonEventsDocTest : public UpdateProcessTest {};

TEST_F(JsonEventsDocTest, EveryEventPrintedMatchesItsDocumentedExample) {
    const std::map<QString, QJsonObject> documented =
        DocumentedEvents(ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/json-events.md"));
    ASSERT_FALSE(documented.empty());

    // A run that prints every kind of event: an update in waves with retries, reboot and verify.
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--reboot-ms", "300"});
    ASSERT_EQ(ports.size(), 1u);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm",
                       MakeImage("arm.bin", 600), "--reboot", "--verify", "--waves", "100%", "--retries", "1",
                       "--json", "--log", Log()});
    ASSERT_EQ(cli->Wait(), 0) << cli->Errors();

    std::set<QString> printed;
    static const QRegularExpression iso_time("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
    for (const QJsonObject& event : JsonLines(cli->Output())) {
        const QString name = event.value("event").toString();
        printed.insert(name);
        const auto example = documented.find(name);
        // Has to stop the test, as the next line dereferences the iterator.
        ASSERT_NE(example, documented.end()) << name.toStdString() << " is not documented";
        // Shapes, not values: ports and times differ from run to run.
        EXPECT_EQ(ShapeOf(event), ShapeOf(example->second)) << name.toStdString();
        EXPECT_TRUE(iso_time.match(event.value("time").toString()).hasMatch())
            << event.value("time").toString().toStdString();
    }
    std::set<QString> in_doc;
    for (const auto& [name, example] : documented) {
        in_doc.insert(name);
    }
    // The loop above catches printed events without an example; this also catches examples that no
    // run prints.
    EXPECT_EQ(printed, in_doc) << "every documented event is printed by the run";
}

// info --json has one shape, the inventory's, for one device and for a hosts file, and it is
// the documented one.
TEST_F(JsonEventsDocTest, InfoAnswersInTheDocumentedInventoryShapeForOneDeviceAndForMany) {
    const std::string doc = ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/json-events.md");
    static const QRegularExpression block("```json inventory\\n(.*?)\\n```",
                                          QRegularExpression::DotMatchesEverythingOption);
    const QJsonObject documented =
        QJsonDocument::fromJson(block.match(QString::fromStdString(doc)).captured(1).toUtf8()).object();
    // Without a matching block the capture is empty and parses to an empty object.
    ASSERT_FALSE(documented.isEmpty()) << "no inventory example";

    const std::vector<int> ports = StartSim({});
    ASSERT_EQ(ports.size(), 1u);
    const std::string device = "127.0.0.1:" + std::to_string(ports[0]);
    const std::string hosts = (dir_ / "hosts.txt").string();
    std::ofstream(hosts) << device << "\n";
    for (const std::vector<std::string>& where :
         {std::vector<std::string>{"--host", device}, std::vector<std::string>{"--hosts-file", hosts}}) {
        std::vector<std::string> arguments = {"info", "--json"};
        arguments.insert(arguments.end(), where.begin(), where.end());
        auto cli = RunCli(arguments);
        ASSERT_EQ(cli->Wait(), 0) << where[0] << cli->Errors();
        // The whole output is parsed as one document, so any text printed beside the object leaves
        // the answer empty.
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(cli->Output())).object();
        EXPECT_EQ(ShapeOf(answer), ShapeOf(documented)) << where[0] << cli->Output();
    }
}

}  // namespace
}  // namespace clitest
