/*
 * Runs the command line program against two simulated devices with manifests signed by a throwaway
 * key. The fixture makes the key, trusts its public half and starts the simulator; a test then
 * writes a release, signs it or tampers with it, and runs the update. The simulator's journal
 * tells whether a device was reached, and the trust state file carries the accepted serial from
 * one run to the next. The order of writing, signing and changing decides which check a manifest
 * meets.
 */
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/cli/CliProcessTest.h"
#include "tests/cli/MinisignTool.h"
#include "tests/support/ScopedVariable.h"

namespace clitest {
namespace {

// A fleet updated from manifests that minisign signed; every refusal must come before any
// device is reached.
class SignedManifestProcessTest : public UpdateProcessTest {
protected:
    void SetUp() override {
        // The folder must exist before the key is copied, as copy_file makes no parent folders.
        // Only the public half goes in; the pair itself stays in the test folder, where the rows
        // of the table find it.
        std::filesystem::create_directories(keys_);
        release_ = minisigntool::MakeKey(dir_, "release");
        std::filesystem::copy_file(release_.publicKey, keys_ / "release.pub");
        journal_ = (dir_ / "fleet.jsonl").string();
        for (const int port : StartSim({"--devices", "2", "--flash-ms", "0", "--journal", journal_})) {
            hosts_.push_back("127.0.0.1:" + std::to_string(port));
        }
        // A fatal failure here keeps the test body from running, which relies on both hosts, for
        // instance through hosts_[0].
        ASSERT_EQ(hosts_.size(), 2u);
    }

    // The manifest of release serial (version 1.2.0.4 of ARM), with its image.
    std::string WriteRelease(int serial, const std::string& expires = "2099-01-01T00:00:00Z") {
        // Image and manifest go to the same names on each call, so a second release replaces the
        // first. The manifest is not signed here: the caller must sign after this call, since a
        // signature covers the bytes as they are at that moment.
        const std::string image = MakeImage("arm.bin", 400);
        // Hashed from the file just written, so the manifest fits its image until a test changes
        // one of the two.
        const std::string sha256 =
            QCryptographicHash::hash(QByteArray::fromStdString(ReadText(image)), QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
        const std::string path = (dir_ / "fleet.json").string();
        minisigntool::WriteFile(path, R"({"format": 1, "channel": "studio", "serial": )" +
                                          std::to_string(serial) + R"(, "expires": ")" + expires +
                                          R"(", "images": [{"slot": "ARM", "file": "arm.bin", "sha256": ")" +
                                          sha256 + R"(", "version": "1.2.0.4"}]})");
        return path;
    }

    // Each run gets the same trusted key folder and trust state, which is how a later run in a
    // test knows the serial accepted before. Extra options go last.
    std::vector<std::string> Update(const std::string& manifest, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {"update",       "--manifest",    manifest,   "--json",
                                              "--no-reboot",  "--log",         Log(),      "--trusted-keys",
                                              keys_.string(), "--trust-state", trustState_};
        for (const std::string& host : hosts_) {
            arguments.insert(arguments.end(), {"--host", host});
        }
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    // Requests of every kind that reached any device.
    int Requests() {
        int count = 0;
        for (const QJsonObject& entry : JsonLines(ReadText(journal_))) {
            count += entry.value("event").toString() == "request" ? 1 : 0;
        }
        return count;
    }

    // The release part of the first "decisions" event. Without such an event the object is empty,
    // its values read as false, 0 or "", and the caller's expectations fail instead of crashing.
    QJsonObject Release(const std::string& output) {
        for (const QJsonObject& event : JsonLines(output)) {
            if (event.value("event").toString() == "decisions") {
                return event.value("release").toObject();
            }
        }
        return {};
    }

    // These initializers may use dir_ because it belongs to a base class and is built before them.
    // The members without one are filled in SetUp.
    std::filesystem::path keys_ = dir_ / "trusted-keys.d";
    std::string trustState_ = (dir_ / "accepted-releases.json").string();
    minisigntool::KeyPair release_;
    std::string journal_;
    std::vector<std::string> hosts_;
};

TEST_F(SignedManifestProcessTest, ASignedReleaseUpdatesTheFleetAndItsSerialIsRememberedAcrossRuns) {
    const std::string manifest = WriteRelease(42);
    ASSERT_TRUE(minisigntool::Sign(release_, manifest));
    const std::string state = (dir_ / "fleet.state").string();
    const std::string report = (dir_ / "report.md").string();
    auto first = RunCli(Update(manifest, {"--state", state, "--report", report}));
    EXPECT_EQ(first->Wait(), 0) << first->Errors();
    const QJsonObject release = Release(first->Output());
    EXPECT_TRUE(release.value("signed").toBool());
    EXPECT_EQ(release.value("channel").toString(), "studio");
    EXPECT_EQ(release.value("serial").toInt(), 42);
    EXPECT_EQ(release.value("keys").toArray().size(), 1);
    const int sent = Requests();
    // Shows that the journal does count requests. Without this, the later check that the count
    // stays the same would also pass with a journal that records nothing.
    EXPECT_GT(sent, 0);
    // Every record names what was trusted.
    const std::string trusted = "manifest " + manifest + ": release 42 of channel studio, signed by " +
                                release.value("keys").toArray().at(0).toString().toStdString() +
                                ", expires 2099-01-01T00:00:00Z";
    EXPECT_NE(ReadText(report).find(trusted), std::string::npos) << ReadText(report);
    const std::vector<QJsonObject> lines = JsonLines(ReadText(state));
    // The loop below would pass without a single check if the state file held no lines.
    ASSERT_FALSE(lines.empty());
    for (const QJsonObject& line : lines) {
        EXPECT_EQ(line.value("release").toString().toStdString(), trusted);
    }

    // The same release again is accepted and sends nothing: the devices are current.
    auto again = RunCli(Update(manifest));
    EXPECT_EQ(again->Wait(), 0) << again->Errors();

    // An older release, validly signed, is refused before any device is read.
    const int before = Requests();
    // This overwrites the manifest of release 42 under the same path, so it is signed again. The
    // refusal must therefore come from the serial kept in the trust state, not from a bad
    // signature.
    const std::string older = WriteRelease(41);
    ASSERT_TRUE(minisigntool::Sign(release_, older));
    auto rollback = RunCli(Update(older));
    EXPECT_EQ(rollback->Wait(), 2);
    EXPECT_NE(rollback->Errors().find("release 41 of channel studio is older than release 42 accepted on "),
              std::string::npos)
        << rollback->Errors();
    EXPECT_EQ(Requests(), before);

    // On purpose it goes, and every record says so.
    const std::string older_state = (dir_ / "older.state").string();
    // The trust state still holds 42 here, as the refused run must not have lowered it. The
    // override is given on the command line for this one run, with a state file of its own so that
    // the records checked below come from this run alone.
    auto on_purpose =
        RunCli(Update(older, {"--allow-older-release", "--allow-downgrade", "--state", older_state}));
    EXPECT_EQ(on_purpose->Wait(), 0) << on_purpose->Errors();
    EXPECT_NE(
        Release(on_purpose->Output()).value("older_release").toString().toStdString().find("release 41"),
        std::string::npos);
    for (const QJsonObject& line : JsonLines(ReadText(older_state))) {
        EXPECT_NE(line.value("release").toString().toStdString().find("OLDER RELEASE on purpose"),
                  std::string::npos);
    }
}

// One row of the table: a change made to a correctly written release and a piece of the refusal it
// must lead to. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
struct Attack {
    const char* name;
    std::function<void(const std::string& manifest, const std::string& folder)> make;
    const char* reason;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Attack. Without
// it a failing test would show the parameter as raw bytes.
void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SignedManifestAttackTest : public SignedManifestProcessTest,
                                 public testing::WithParamInterface<Attack> {};

TEST_P(SignedManifestAttackTest, IsRefusedBeforeAnyDeviceIsReached) {
    const std::string manifest = WriteRelease(42);
    // Runs between writing the release and the update, which is the only time the files on disk
    // can be changed. The row signs the manifest itself if it needs a signature.
    GetParam().make(manifest, dir_.string());
    auto update = RunCli(Update(manifest));
    EXPECT_EQ(update->Wait(), 2);
    EXPECT_NE(update->Errors().find(GetParam().reason), std::string::npos) << update->Errors();
    // Zero, not merely unchanged: this update is the only run in the test, so even a read of a
    // device's identity would count.
    EXPECT_EQ(Requests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignedManifestAttackTest,
    testing::Values(
        Attack{"ManifestChangedAfterSigning",
               [](const std::string& manifest, const std::string& folder) {
                   const minisigntool::KeyPair key{folder + "/release.pub", folder + "/release.key"};
                   minisigntool::Sign(key, manifest);
                   std::string text = minisigntool::ReadFile(manifest);
                   // Changed after signing. The new text has the same length and is still valid
                   // JSON, so nothing but the signature can object to it.
                   minisigntool::WriteFile(manifest, text.replace(text.find("1.2.0.4"), 7, "1.2.0.9"));
               },
               "the manifest was changed after it was signed"},
        Attack{"ImageChanged",
               [](const std::string& manifest, const std::string& folder) {
                   minisigntool::Sign({folder + "/release.pub", folder + "/release.key"}, manifest);
                   // Manifest and signature stay intact here; only the hash of the image no longer
                   // fits the one in the manifest.
                   minisigntool::WriteFile(folder + "/arm.bin", "another image");
               },
               "SHA-256"},
        Attack{"UnsignedWhileKeysAreConfigured", [](const std::string&, const std::string&) {},
               "is not signed, but trusted keys are configured"},
        Attack{"Expired",
               [](const std::string& manifest, const std::string& folder) {
                   std::string text = minisigntool::ReadFile(manifest);
                   // Changed before signing, the other way round from the first row. The signature
                   // is good, which leaves the date as the sole reason to refuse.
                   minisigntool::WriteFile(manifest, text.replace(text.find("2099-01-01"), 10, "2020-01-01"));
                   minisigntool::Sign({folder + "/release.pub", folder + "/release.key"}, manifest);
               },
               "expired on 2020-01-01T00:00:00Z"}),
    [](const testing::TestParamInfo<Attack>& row) { return std::string(row.param.name); });

TEST_F(SignedManifestProcessTest, WithoutTrustedKeysTheFirstLineSaysTheManifestIsNotSigned) {
    // No key in the default folders either.
    const testsupport::ScopedVariable config("XDG_CONFIG_HOME", (dir_ / "config").string());
    const std::string manifest = WriteRelease(42);
    // Built by hand, since Update() would pass --trusted-keys and the manifest would then be
    // refused as unsigned. With no key configured it is accepted and the plan ends with 0.
    std::vector<std::string> arguments = {"plan", "--manifest", manifest, "--host", hosts_[0]};
    auto plan = RunCli(arguments);
    EXPECT_EQ(plan->Wait(), 0) << plan->Errors();
    // rfind from position 0 returns 0 only when the line begins with this text.
    EXPECT_EQ(Lines(plan->Output()).at(0).rfind("manifest " + manifest + " is not signed: no trusted key", 0),
              0u)
        << plan->Output();
}

}  // namespace
}  // namespace clitest
