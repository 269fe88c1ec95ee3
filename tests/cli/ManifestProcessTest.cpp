/*
 * Drives the tool's plan and update commands with a manifest against simulated devices and judges
 * them from both ends: by the output and exit code of the tool, and by the journal in which the
 * simulator records what reached it. A test starts a fleet, writes image files and a manifest with
 * their hashes, runs commands and then counts the writes in the journal. The exit codes expected
 * here are 0 when all went well, 1 when a device was blocked or failed, 2 when the input is
 * refused as a whole and 130 after Ctrl-C.
 */
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliProcessTest.h"

namespace clitest {
namespace {

// What reading a device's identity and versions calls; any other request changes the device.
struct Fleet {
    // Address and port of each device in the simulator's order, so an index here is also the
    // device number in the journal and in options such as 2:ARM=1.2.0.4.
    std::vector<std::string> hosts;
    // Path of the simulator's record, one JSON object a line.
    std::string journal;
};

// Adds to the update fixture a fleet, a manifest builder and counts over the journal. Manifest,
// journal and images lie in the test's own folder dir_, which is why an entry can name its image
// by the bare file name.
class ManifestProcessTest : public UpdateProcessTest {
protected:
    // Devices that flash at once, with the simulator's fleet options. They stay away a moment
    // when they reboot, so that --verify can prove the restart.
    Fleet StartFleet(const std::string& name, const std::vector<std::string>& options) {
        Fleet fleet;
        fleet.journal = (dir_ / (name + ".jsonl")).string();
        std::vector<std::string> arguments = {"--flash-ms", "0",         "--reboot-ms",
                                              "300",        "--journal", fleet.journal};
        // The test's options come after the defaults. One test gives --flash-ms 1100 behind the 0
        // set here and counts on the later value.
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (const int port : StartSim(arguments)) {
            fleet.hosts.push_back("127.0.0.1:" + std::to_string(port));
        }
        return fleet;
    }

    // An image file and its manifest entry; more fields (device_types, ...) as JSON text.
    std::string Entry(const std::string& slot, const std::string& file, const std::string& version,
                      const std::string& more = "") {
        // The hash is taken from the file as just written, so the entry is right until a test
        // changes the file afterwards.
        const std::string path = MakeImage(file, 400);
        const QByteArray bytes = QByteArray::fromStdString(ReadText(path));
        const std::string sha256 =
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        // The text in more is put directly behind the version, so it has to begin with a comma, as
        // in , "device_types": [1285]. The closing brace is added here.
        return R"({"slot": ")" + slot + R"(", "file": ")" + file + R"(", "sha256": ")" + sha256 +
               R"(", "version": ")" + version + "\"" + more + "}";
    }

    // Entries keep their order, so the first one is $.images[0] in a refusal. The file name is
    // fixed: a second call in the same test replaces the first manifest.
    std::string WriteManifest(const std::vector<std::string>& entries) {
        std::string text = R"({"format": 1, "images": [)";
        for (size_t i = 0; i < entries.size(); ++i) {
            text += (i > 0 ? ", " : "") + entries[i];
        }
        const std::string path = (dir_ / "fleet.json").string();
        // The unnamed stream is closed at the end of this statement, so the text is complete on
        // disk before the tool is started.
        std::ofstream(path) << text << "]}";
        return path;
    }

    std::vector<std::string> Command(const std::string& verb, const Fleet& fleet, const std::string& manifest,
                                     const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {verb, "--manifest", manifest, "--json"};
        // Only update gets a log file. Tests count its lines to learn how many jobs were sent, and
        // one test takes this pair out again.
        if (verb == "update") {
            arguments.insert(arguments.end(), {"--log", Log()});
        }
        for (const std::string& host : fleet.hosts) {
            arguments.insert(arguments.end(), {"--host", host});
        }
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }

    // Requests beyond the identity read (image items, the reboot) that reached device index:
    // every one sets something, while a reading only gets.
    int Writes(const Fleet& fleet, int device) {
        // The journal is read from its start on each call, so the number covers every run since
        // the fleet was started. A test with several runs keeps the earlier count and compares
        // with it.
        int count = 0;
        for (const QJsonObject& entry : JsonLines(ReadText(fleet.journal))) {
            count += entry.value("event").toString() == "request" &&
                             entry.value("device").toInt() == device &&
                             entry.value("type").toString() == "set"
                         ? 1
                         : 0;
        }
        return count;
    }

    // One update of the fleet's one device, which the manifest blocks for reason: no byte sent.
    void ExpectBlocked(const Fleet& fleet, const std::string& manifest, const std::string& reason);

    // Counts the journal's entries of one name over all devices. A count of zero for connect shows
    // more than Writes can: that no device was even contacted.
    int Events(const Fleet& fleet, const std::string& name) {
        int count = 0;
        for (const QJsonObject& entry : JsonLines(ReadText(fleet.journal))) {
            count += entry.value("event").toString().toStdString() == name ? 1 : 0;
        }
        return count;
    }
};

// Per device: the device's decision and each image's "SLOT decision FROM->TO: reason".
std::map<std::string, std::string> Decisions(const QJsonArray& devices) {
    std::map<std::string, std::string> decisions;
    for (const auto value : devices) {
        const QJsonObject device = value.toObject();
        std::string text = device.value("decision").toString().toStdString();
        for (const auto image : device.value("images").toArray()) {
            const QJsonObject o = image.toObject();
            text += " | " + o.value("slot").toString().toStdString() + " " +
                    o.value("decision").toString().toStdString() + " " +
                    o.value("from").toString().toStdString() + "->" + o.value("to").toString().toStdString() +
                    ": " + o.value("reason").toString().toStdString();
        }
        // Keyed by address, so two lists compare equal even if they name the devices in a
        // different order.
        decisions[device.value("device").toString().toStdString()] = text;
    }
    return decisions;
}

// Gives the first event of that name, or an empty object if there is none. Reading a field of the
// empty object gives an empty text, so a missing event fails a comparison instead of crashing the
// test.
QJsonObject Event(const std::string& output, const char* name) {
    for (const QJsonObject& event : JsonLines(output)) {
        if (event.value("event").toString() == name) {
            return event;
        }
    }
    return {};
}

// Per device of the summary: "result: reason".
std::map<std::string, std::string> Summary(const std::string& output) {
    // Without a summary event the map stays empty, and at() in a test then throws, which fails
    // that test. A result without a reason keeps its colon, as in "OK: ".
    std::map<std::string, std::string> results;
    for (const auto value : Event(output, "summary").value("devices").toArray()) {
        const QJsonObject device = value.toObject();
        results[device.value("device").toString().toStdString()] =
            device.value("result").toString().toStdString() + ": " +
            device.value("reason").toString().toStdString();
    }
    return results;
}

// The summary text is compared whole, so reason has to be the complete wording after "blocked: ".
// As Writes counts from the start of the fleet, this holds only before any run has sent something:
// the downgrade test calls it first and allows the downgrade afterwards.
void ManifestProcessTest::ExpectBlocked(const Fleet& fleet, const std::string& manifest,
                                        const std::string& reason) {
    auto update = RunCli(Command("update", fleet, manifest, {"--no-reboot"}));
    EXPECT_EQ(update->Wait(), 1) << update->Errors();
    EXPECT_EQ(Summary(update->Output()).at(fleet.hosts[0]), "FAILED: blocked: " + reason);
    EXPECT_EQ(Writes(fleet, 0), 0);
}

// Of four devices, 0 is to be updated, 2 is current, and 1 and 3 are blocked by their type. Both
// commands end with 1 because of the blocked devices, although device 0 does get its image.
TEST_F(ManifestProcessTest, AMixedFleetGetsExactlyWhatIsOutOfDateForItsTypeAndPlanShowsTheSame) {
    // Devices 1 and 3 are of type 1286, which no image fits; device 2 has the version already.
    const Fleet fleet =
        StartFleet("mixed", {"--devices", "4", "--device-type", "odd:1286", "--fw-version", "2:ARM=1.2.0.4"});
    ASSERT_EQ(fleet.hosts.size(), 4u);
    const std::string manifest =
        WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4", R"(, "device_types": [1285])")});

    // The plan has to come before the update: afterwards device 0 would have the new version, and
    // the two lists of decisions could no longer be equal.
    auto plan = RunCli(Command("plan", fleet, manifest, {"--parallel", "4"}));
    EXPECT_EQ(plan->Wait(), 1) << plan->Errors();
    const QJsonObject planned = JsonLines(plan->Output()).at(0);
    EXPECT_EQ(planned.value("summary").toString(), "1 to update, 1 current, 2 blocked, 0 unreachable");
    for (int device = 0; device < 4; ++device) {
        EXPECT_EQ(Writes(fleet, device), 0) << "plan writes nothing, device " << device;
    }

    auto update = RunCli(Command("update", fleet, manifest, {"--reboot", "--verify"}));
    EXPECT_EQ(update->Wait(), 1) << update->Errors();
    EXPECT_EQ(Decisions(Event(update->Output(), "decisions").value("devices").toArray()),
              Decisions(planned.value("devices").toArray()))
        << "plan and update decide alike";
    const std::map<std::string, std::string> summary = Summary(update->Output());
    EXPECT_EQ(summary.at(fleet.hosts[0]), "OK: ");
    EXPECT_EQ(summary.at(fleet.hosts[1]),
              "FAILED: blocked: ARM image fits types 1285; this device is type 1286");
    EXPECT_EQ(summary.at(fleet.hosts[2]), "skipped: current: ARM 1.2.0.4 is installed already");
    EXPECT_EQ(summary.at(fleet.hosts[3]),
              "FAILED: blocked: ARM image fits types 1285; this device is type 1286");
    // Shows that writes do turn up in the journal; without it the zeros checked for the other
    // devices would prove little.
    EXPECT_GT(Writes(fleet, 0), 0);
    for (const int device : {1, 2, 3}) {
        EXPECT_EQ(Writes(fleet, device), 0) << "device " << device << " got no byte";
    }
    EXPECT_EQ(Event(update->Output(), "verify").value("result").toString(), "OK");
    // Only device 0 had a job. Blocked and current devices leave no line in the log.
    EXPECT_EQ(LogTexts(ReadText(Log())).size(), 1u) << "one log line per job sent";
}

TEST_F(ManifestProcessTest, ASecondRunOfTheSameManifestSendsNothingAndSucceeds) {
    const Fleet fleet = StartFleet("fleet", {"--devices", "2"});
    ASSERT_EQ(fleet.hosts.size(), 2u);
    const std::string manifest =
        WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4"), Entry("DSP", "dsp.bin", "1.0.0.8")});
    const std::string state = (dir_ / "fleet.state").string();
    // --verify waits until the devices run their new firmware.
    auto first = RunCli(Command("update", fleet, manifest, {"--reboot", "--verify", "--state", state}));
    EXPECT_EQ(first->Wait(), 0) << first->Errors();
    // Two devices with two images each make four jobs.
    EXPECT_EQ(LogTexts(ReadText(Log())).size(), 4u);
    const int sent = Writes(fleet, 0) + Writes(fleet, 1);
    EXPECT_GT(sent, 0);

    // The same manifest and state file as before, while the devices now run the versions the
    // manifest names.
    auto again = RunCli(Command("update", fleet, manifest, {"--reboot", "--state", state}));
    EXPECT_EQ(again->Wait(), 0) << again->Errors();
    // The count includes the first run, so an equal number means the second added nothing.
    EXPECT_EQ(Writes(fleet, 0) + Writes(fleet, 1), sent) << "nothing sent the second time";
    EXPECT_EQ(LogTexts(ReadText(Log())).size(), 4u) << "no log line for a device that got nothing";
    EXPECT_EQ(Event(again->Output(), "decisions").value("summary").toString(),
              "0 to update, 2 current, 0 blocked, 0 unreachable");
    for (const auto& [device, result] : Summary(again->Output())) {
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(result.rfind("skipped: current: ", 0), 0u) << device << ": " << result;
    }
    // The state file has each job of the first run, each device's end of it (no slot), and each
    // image the second run left alone.
    std::vector<std::string> outcomes;
    // Both runs add to the same state file, so ten records are expected: four jobs and two device
    // ends from the first run, then two current images for each of the two devices.
    for (const QJsonObject& record : JsonLines(ReadText(state))) {
        // A record without a slot gives an empty name, hence the texts that begin with a space.
        outcomes.push_back(record.value("slot").toString().toStdString() + " " +
                           record.value("outcome").toString().toStdString());
    }
    // The order in which two devices finish is not fixed, so the records are compared sorted.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{" OK", " OK", "ARM OK", "ARM OK", "ARM current", "ARM current",
                                        "DSP OK", "DSP OK", "DSP current", "DSP current"}));
}

TEST_F(ManifestProcessTest, ADowngradeIsRefusedThenAllowed) {
    // The device starts one version above the manifest's 1.2.0.4.
    const Fleet fleet = StartFleet("newer", {"--fw-version", "ARM=1.2.0.5"});
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4")});
    ExpectBlocked(fleet, manifest,
                  "ARM 1.2.0.5 is newer than the manifest's 1.2.0.4: a downgrade, refused without "
                  "--allow-downgrade");
    // The same fleet and manifest as in the refused run, which left the count at zero, so the
    // writes counted below come from this run.
    auto allowed = RunCli(Command("update", fleet, manifest, {"--no-reboot", "--allow-downgrade"}));
    EXPECT_EQ(allowed->Wait(), 0) << allowed->Errors();
    EXPECT_GT(Writes(fleet, 0), 0);
}

TEST_F(ManifestProcessTest, AnImageBelowItsRequiredVersionIsRefused) {
    const Fleet fleet = StartFleet("old", {});
    ExpectBlocked(fleet,
                  WriteManifest({Entry("ARM", "arm.bin", "1.2.0.5", R"(, "requires_at_least": "1.2.0.4")")}),
                  "ARM 1.2.0.3 is older than 1.2.0.4, the lowest this image may be installed over: install "
                  "1.2.0.4 first");
}

TEST_F(ManifestProcessTest, AFileThatIsNotTheManifestsIsRefusedBeforeAnyConnection) {
    const Fleet fleet = StartFleet("untouched", {});
    const std::string entry = Entry("ARM", "arm.bin", "1.2.0.4");
    const std::string manifest = WriteManifest({entry});
    // One more byte after Entry took the hash, so file and manifest no longer agree.
    std::ofstream(dir_ / "arm.bin", std::ios::app) << "x";
    for (const std::string verb : {"plan", "update"}) {
        auto run = RunCli(Command(verb, fleet, manifest, {}));
        EXPECT_EQ(run->Wait(), 2) << verb;
        // The refusal names the manifest's path and the JSON path of the hash, so the reader finds
        // the entry at fault.
        EXPECT_NE(run->Errors().find(manifest + ": $.images[0].sha256: "), std::string::npos)
            << run->Errors();
    }
    // The files are checked before the fleet is read, so a wrong file costs no connection, neither
    // for plan nor for update.
    EXPECT_EQ(Events(fleet, "connect"), 0) << "no device was reached";
}

TEST_F(ManifestProcessTest, VerifyWantsTheManifestsVersionAfterTheReboot) {
    // The simulator raises ARM 1.2.0.3 by one: a manifest saying 1.2.0.5 does not match.
    const Fleet fleet = StartFleet("wrong", {});
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.5")});
    auto update = RunCli(Command("update", fleet, manifest, {"--reboot", "--verify"}));
    EXPECT_EQ(update->Wait(), 1) << update->Errors();
    const QJsonObject verify = Event(update->Output(), "verify");
    EXPECT_EQ(verify.value("result").toString(), "FAILED");
    EXPECT_EQ(verify.value("reason").toString(), "ARM reads 1.2.0.4 after the update, expected 1.2.0.5");
    // The failed verify becomes the device's result in the summary and makes the exit code 1,
    // although the image was sent.
    EXPECT_EQ(Summary(update->Output()).at(fleet.hosts[0]),
              "FAILED: ARM reads 1.2.0.4 after the update, expected 1.2.0.5");
}

TEST_F(ManifestProcessTest, CtrlCWhileTheFleetIsReadLeavesAtOnceWithNothingSent) {
    // Every answer comes late, so the reading before the update is still going on.
    const Fleet fleet = StartFleet("slow", {"--ack-delay-ms", "3000"});
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4")});
    auto update = RunCli(Command("update", fleet, manifest, {"--no-reboot"}));
    bool reading = false;
    // Waits up to about ten seconds, 1000 rounds of 10 ms, for the first request in the journal. A
    // signal sent earlier could hit the tool before it has begun to read. The answer takes 3
    // seconds, which leaves time to send the signal while the tool is still waiting.
    for (int i = 0; i < 1000 && !reading; ++i) {
        reading = ReadText(fleet.journal).find("\"request\"") != std::string::npos;
        if (!reading) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(reading) << "the device was never asked";
    update->Signal(SIGINT);
    // 130 is 128 plus 2, the number of SIGINT, as a shell reports a program ended by Ctrl-C.
    EXPECT_EQ(update->Wait(), 130) << update->Errors();
    EXPECT_EQ(Writes(fleet, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(Log())) << "nothing logged";
}

TEST_F(ManifestProcessTest, DryRunIsThePlanInTheTableAndCsv) {
    const Fleet fleet = StartFleet("dry", {});
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4")});
    // Written out by hand, since Command would add --json and the table would not be printed.
    auto table = RunCli({"update", "--dry-run", "--manifest", manifest, "--host", fleet.hosts[0]});
    EXPECT_EQ(table->Wait(), 0) << table->Errors();
    const std::vector<std::string> lines = Lines(table->Output());
    // The four lines are the note that the manifest is not signed, the header, one row for the one
    // image, and the totals.
    ASSERT_EQ(lines.size(), 4u) << table->Output();
    EXPECT_EQ(lines[0].rfind("manifest " + manifest + " is not signed", 0), 0u);
    EXPECT_EQ(lines[1].rfind("DEVICE", 0), 0u);
    EXPECT_NE(lines[2].find("ARM   update    1.2.0.3  1.2.0.4"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "1 to update, 0 current, 0 blocked, 0 unreachable");
    auto csv = RunCli({"plan", "--csv", "--manifest", manifest, "--host", fleet.hosts[0]});
    EXPECT_EQ(csv->Wait(), 0) << csv->Errors();
    EXPECT_EQ(Lines(csv->Output()).at(1),
              fleet.hosts[0] + ",005.000001,1285,update,ARM,update,1.2.0.3,16908291,1.2.0.4,16908292,");
    EXPECT_EQ(Writes(fleet, 0), 0);
}

// The JSON examples of docs/manifest.md that are no manifest: the plan's output and the event.
std::vector<QJsonObject> DocumentedOutputs(const std::string& doc) {
    std::vector<QJsonObject> outputs;
    const std::string open = "```json\n";
    for (size_t start = doc.find(open); start != std::string::npos; start = doc.find(open, start)) {
        start += open.size();
        // If the closing fence is missing, the rest of the document is taken as the example; start
        // then becomes npos, the next search finds nothing and the loop ends.
        const size_t end = doc.find("\n```", start);
        const QJsonObject example =
            QJsonDocument::fromJson(QByteArray::fromStdString(doc.substr(start, end - start))).object();
        // The format key marks a manifest. An example that does not parse is an empty object
        // without that key, so it is kept and shows up in the count or the comparison of shapes.
        if (!example.contains("format")) {
            outputs.push_back(example);
        }
        start = end;
    }
    return outputs;
}

TEST_F(ManifestProcessTest, ThePlanAndTheDecisionsEventAreShapedAsDocumented) {
    const std::vector<QJsonObject> documented =
        DocumentedOutputs(ReadText(std::string(ZEL_SOURCE_DIR) + "/docs/manifest.md"));
    // The order in the document matters: the plan's output is used as the first example and the
    // decisions event as the second.
    ASSERT_EQ(documented.size(), 2u);
    const Fleet fleet = StartFleet("doc", {});
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4")});
    auto plan = RunCli(Command("plan", fleet, manifest, {}));
    EXPECT_EQ(plan->Wait(), 0) << plan->Errors();
    EXPECT_EQ(ShapeOf(JsonLines(plan->Output()).at(0)), ShapeOf(documented[0]));
    auto update = RunCli(Command("update", fleet, manifest, {"--no-reboot"}));
    EXPECT_EQ(update->Wait(), 0) << update->Errors();
    EXPECT_EQ(ShapeOf(Event(update->Output(), "decisions")), ShapeOf(documented[1]));
}

// Another unit answers at the address between the plan's reading and the job (a swapped
// device): it gets nothing, and the reason names both units.
TEST_F(ManifestProcessTest, AnotherUnitAtTheAddressSinceThePlanGetsNothing) {
    // The unit that takes over has serial number 005.000777 and device type 1542. The address
    // stays the same, so only the identity read from the device can tell the two apart.
    const Fleet fleet = StartFleet("swap", {"--swap-after", "2:005.000777:1542"});
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4")});
    auto update = RunCli(Command("update", fleet, manifest, {"--reboot", "--verify"}));
    EXPECT_EQ(update->Wait(), 1) << update->Errors();
    EXPECT_EQ(
        Summary(update->Output()).at(fleet.hosts[0]),
        "FAILED: another device answers at this address: serial number 005.000777, device type 1542, not "
        "005.000001, device type 1285 as read when its update was decided; nothing was sent");
    // The identity is compared before the job begins, so the device's failure appears in the
    // summary without a job_start before it.
    EXPECT_TRUE(Event(update->Output(), "job_start").isEmpty()) << "no job began";
}

// Every file the manifest names is an input, whether a device of this run needs it or not.
TEST_F(ManifestProcessTest, AnOutputNamingAnImageNoDeviceNeedsIsRefused) {
    const Fleet fleet = StartFleet("fleet", {});
    // The simulated device is of type 1285, so other.bin is meant for no device in this run.
    const std::string manifest =
        WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4", R"(, "device_types": [1285])"),
                       Entry("ARM", "other.bin", "1.2.0.9", R"(, "device_types": [1286])")});
    const std::string other = (dir_ / "other.bin").string();
    const std::string before = ReadText(other);
    for (const char* option : {"--report", "--log", "--state"}) {
        std::vector<std::string> arguments = Command("update", fleet, manifest, {"--no-reboot"});
        // Takes out the --log option and its value, which Command adds for update. Each round then
        // names one output only, and the round for --log does not give the option twice.
        const auto log = std::find(arguments.begin(), arguments.end(), "--log");
        arguments.erase(log, log + 2);
        arguments.insert(arguments.end(), {option, other});
        auto update = RunCli(arguments);
        EXPECT_EQ(update->Wait(), 2) << option << update->Errors();
        EXPECT_NE(update->Errors().find(other), std::string::npos) << option << update->Errors();
        // The file is compared after each round, as an output opened for writing would already
        // have emptied it.
        EXPECT_EQ(ReadText(other), before) << option;
    }
    EXPECT_EQ(Writes(fleet, 0), 0);
}

// --no-reboot leaves the new image waiting for the reboot: a second run does not send it
// again, unless --force says so.
TEST_F(ManifestProcessTest, AnImageSentAndWaitingForTheRebootIsNotSentAgain) {
    // A flash of a little more than a second: the device's uptime then reaches back past the
    // record, as a real device's does.
    const Fleet fleet = StartFleet("pending", {"--flash-ms", "1100"});
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4")});
    const std::string state = (dir_ / "fleet.state").string();
    auto first = RunCli(Command("update", fleet, manifest, {"--no-reboot", "--state", state}));
    EXPECT_EQ(first->Wait(), 0) << first->Errors();
    const int sent = Writes(fleet, 0);
    EXPECT_GT(sent, 0);

    // The device has not restarted and still reports its old version, which alone would call for
    // an update. What stops it is the record in the state file, as the reason below says.
    auto again = RunCli(Command("update", fleet, manifest, {"--no-reboot", "--state", state}));
    EXPECT_EQ(again->Wait(), 0) << again->Errors();
    EXPECT_EQ(Writes(fleet, 0), sent) << "nothing sent the second time";
    EXPECT_EQ(Summary(again->Output()).at(fleet.hosts[0]),
              "skipped: current: ARM sent, reboot pending (state file)");

    auto forced = RunCli(Command("update", fleet, manifest, {"--no-reboot", "--state", state, "--force"}));
    EXPECT_EQ(forced->Wait(), 0) << forced->Errors();
    // The count goes on from the earlier runs, so more than before means the image was sent once
    // more.
    EXPECT_GT(Writes(fleet, 0), sent) << "--force sends it again";
}

// The plan refuses what update refuses: it must not promise a run that stops.
TEST_F(ManifestProcessTest, ThePlanRefusesOneDeviceUnderTwoNames) {
    Fleet fleet = StartFleet("fleet", {});
    ASSERT_EQ(fleet.hosts.size(), 1u);
    fleet.hosts.push_back("localhost:" + fleet.hosts[0].substr(fleet.hosts[0].rfind(':') + 1));
    const std::string manifest = WriteManifest({Entry("ARM", "arm.bin", "1.2.0.4")});
    for (const char* verb : {"plan", "update"}) {
        // The verb is a plain char pointer, so one side has to be a std::string for the texts to
        // be compared and not the addresses. Only update is given --no-reboot.
        auto run = RunCli(Command(verb, fleet, manifest,
                                  verb == std::string("update") ? std::vector<std::string>{"--no-reboot"}
                                                                : std::vector<std::string>{}));
        // The whole run is refused, not just the device, so there is no summary to look at.
        EXPECT_EQ(run->Wait(), 2) << verb << run->Output();
        EXPECT_NE(run->Errors().find("one device listed twice under two names"), std::string::npos)
            << verb << run->Errors();
    }
    EXPECT_EQ(Writes(fleet, 0), 0);
}

}  // namespace
}  // namespace clitest
