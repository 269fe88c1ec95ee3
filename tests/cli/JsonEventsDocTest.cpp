#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// The examples of docs/json-events.md by event name: every ```json block holds one event.
std::map<QString, QJsonObject> DocumentedEvents(const std::string& doc) {
    std::map<QString, QJsonObject> events;
    static const QRegularExpression block("```json\\n(.*?)\\n```",
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto match = block.globalMatch(QString::fromStdString(doc)); match.hasNext();) {
        const QJsonObject example = QJsonDocument::fromJson(match.next().captured(1).toUtf8()).object();
        EXPECT_FALSE(example.isEmpty()) << "an example that is no JSON object";
        events[example.value("event").toString()] = example;
    }
    return events;
}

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

std::set<std::string> ShapeOf(const QJsonObject& event) {
    std::set<std::string> shape;
    Shape(event, "", shape);
    return shape;
}

class JsonEventsDocTest : public UpdateProcessTest {};

TEST_F(JsonEventsDocTest, EveryEventPrintedMatchesItsDocumentedExample) {
    const std::map<QString, QJsonObject> documented =
        DocumentedEvents(ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/json-events.md"));
    ASSERT_FALSE(documented.empty());

    // A run that prints every kind of event: an update with reboot and verify.
    const std::vector<int> ports = StartSim({"--flash-ms", "0", "--reboot-ms", "300"});
    ASSERT_EQ(ports.size(), 1u);
    auto cli = RunCli({"update", "--host", "127.0.0.1:" + std::to_string(ports[0]), "--arm",
                       MakeImage("arm.bin", 600), "--reboot", "--verify", "--json", "--log", Log()});
    ASSERT_EQ(cli->Wait(), 0) << cli->Errors();

    std::set<QString> printed;
    static const QRegularExpression iso_time("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
    for (const QJsonObject& event : JsonLines(cli->Output())) {
        const QString name = event.value("event").toString();
        printed.insert(name);
        const auto example = documented.find(name);
        ASSERT_NE(example, documented.end()) << name.toStdString() << " is not documented";
        EXPECT_EQ(ShapeOf(event), ShapeOf(example->second)) << name.toStdString();
        EXPECT_TRUE(iso_time.match(event.value("time").toString()).hasMatch())
            << event.value("time").toString().toStdString();
    }
    std::set<QString> in_doc;
    for (const auto& [name, example] : documented) {
        in_doc.insert(name);
    }
    EXPECT_EQ(printed, in_doc) << "every documented event is printed by the run";
}

}  // namespace
}  // namespace clitest
