/*
 * Tests the decision whether a signed manifest is trusted. Each row changes a Case that would be
 * accepted, and Decide turns it into real files: it writes the manifest, signs it with minisign,
 * tampers if asked, fills the store of accepted serials and calls DecideReleaseTrust. The result
 * is either a refusal that contains the row's text or a ReleaseTrust with the channel and the keys
 * that signed. The key pairs are shared by all rows, while the manifest, signatures and store
 * belong to one test.
 */
#include "cli/manifest/ReleaseTrust.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <map>

#include <functional>
#include <string>
#include <vector>

#include "cli/manifest/ReleaseSerials.h"
#include "cli/minisign/MinisignKey.h"
#include "cli/minisign/TrustedKeys.h"
#include "tests/cli/MinisignTool.h"
#include "tests/support/TempFolder.h"

namespace {

using minisigntool::KeyPair;
using minisigntool::ReadFile;
using minisigntool::WriteFile;

constexpr int64_t kNow = 1797500000;  // 2026-12-17
// Has the length and digits of a SHA-256, which is enough here: no arm.bin is ever written.
const std::string kSha256(64, 'a');

// The release fields are put between two commas, so the argument must hold at least one field and
// no comma at either end.
std::string ManifestText(const std::string& release) {
    return R"({"format": 1, )" + release + R"(, "images": [{"slot": "ARM", "file": "arm.bin", "sha256": ")" +
           kSha256 + R"(", "version": "1.2.0.4"}]})";
}
const std::string kRelease42 = R"("channel": "studio", "serial": 42, "expires": "2027-01-31T00:00:00Z")";

// What one case gives the decision; each row changes it from a release signed by key a.
struct Case {
    std::string manifestText = ManifestText(kRelease42);
    std::vector<std::string> trusted = {"a"};  // key names whose public keys are trusted
    std::vector<std::string> signers = {"a"};  // one signature file each, in this order
    // Gets the manifest's path and the signature paths after signing. It may change the files or
    // shorten the list, and only what is left in the list is given to the decision.
    std::function<void(const std::string& manifest, std::vector<std::string>& signatures)> tamper;
    bool legacy = false;  // minisign -l: signs the file, not its BLAKE2b-512
    int32_t required = 1;
    bool allowOlder = false;
    // The keyId may stay empty, because Decide overwrites it with key a's id.
    std::vector<AcceptedRelease> accepted;  // the trust store before the run
};

struct Row {
    const char* name;
    std::function<void(Case&)> change;
    std::string refusal;  // a part of it; empty: accepted
    size_t signers = 0;   // when accepted: distinct trusted keys named
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class ReleaseTrustTest : public testing::TestWithParam<Row> {
protected:
    // Runs once for the whole table, so minisign makes four keys in all and not four per row.
    // "mallory" gets a key like the others but is listed as trusted in no row.
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempFolder("zel_trust_keys");
        for (const char* name : {"a", "b", "c", "mallory"}) {
            keys_[name] = minisigntool::MakeKey(folder_->Path(), name);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // The order matters: signing comes before tampering, so that a signature can stop fitting, and
    // tampering comes before the manifest is read, so that the decision sees the changed text.
    std::string Decide(const Case& c, ReleaseTrust& trust) {
        const std::string manifest_path = (dir_ / "fleet.json").string();
        WriteFile(manifest_path, c.manifestText);
        std::vector<std::string> signatures;
        for (size_t i = 0; i < c.signers.size(); ++i) {
            // The index in the name (fleet.json.0.minisig, fleet.json.1.minisig) keeps the files
            // apart when one key signs twice.
            signatures.push_back(manifest_path + "." + std::to_string(i) + ".minisig");
            EXPECT_TRUE(
                minisigntool::Sign(keys_[c.signers[i]], manifest_path, signatures.back(), "", c.legacy));
        }
        if (c.tamper) {
            c.tamper(manifest_path, signatures);
        }
        Manifest manifest;
        EXPECT_EQ(ReadManifest(manifest_path, manifest), "");
        TrustInputs inputs;
        std::vector<std::string> places;
        for (const std::string& name : c.trusted) {
            places.push_back(keys_[name].publicKey);
        }
        EXPECT_EQ(ReadTrustedKeys(places, true, inputs.trustedKeys), "");
        inputs.signatureFiles = signatures;
        inputs.signatureFilesGiven = true;
        inputs.signaturesRequired = c.required;
        inputs.allowOlderRelease = c.allowOlder;
        inputs.nowUnixS = kNow;
        const std::string store = (dir_ / "accepted.json").string();
        std::vector<AcceptedRelease> accepted = c.accepted;
        // The real id is known only once the key has been made, so the table cannot hold it. As
        // every record gets a's id, a row can vary the channel and serial but not the key.
        for (AcceptedRelease& record : accepted) {
            record.keyId = KeyId("a");
        }
        // The records go through the file and Open, the same way they would come from an earlier
        // run.
        WriteFile(store, ReleaseSerialsText(accepted));
        ReleaseSerials serials;
        EXPECT_EQ(serials.Open(store), "");
        return DecideReleaseTrust(manifest, inputs, &serials, trust);
    }

    static std::string KeyId(const std::string& name) {
        MinisignKey key;
        EXPECT_EQ(ReadMinisignKeyFile(keys_[name].publicKey, key), "");
        return key.IdText();
    }

    // One folder per test, unlike the static folder_ that holds the keys. It must stay declared
    // before dir_, which refers to its path.
    testsupport::TempFolder folder{"zel_trust"};
    const std::filesystem::path& dir_ = folder.Path();
    static testsupport::TempFolder* folder_;
    // Read with [], which would quietly give empty paths for an unknown name, so a new key name
    // has to be added in SetUpTestSuite as well.
    static std::map<std::string, KeyPair> keys_;
};

testsupport::TempFolder* ReleaseTrustTest::folder_ = nullptr;
std::map<std::string, KeyPair> ReleaseTrustTest::keys_;

// Replaces the line-th line (from 0) of a file.
void ReplaceLine(const std::string& path, size_t line, const std::string& text) {
    std::string content = ReadFile(path);
    size_t start = 0;
    for (size_t i = 0; i < line; ++i) {
        start = content.find('\n', start) + 1;
    }
    content.replace(start, content.find('\n', start) - start, text);
    WriteFile(path, content);
}

// Counts as ReplaceLine does and returns the line without its newline, under the same condition
// that the line exists.
std::string LineOf(const std::string& path, size_t line) {
    const std::string content = ReadFile(path);
    size_t start = 0;
    for (size_t i = 0; i < line; ++i) {
        start = content.find('\n', start) + 1;
    }
    return content.substr(start, content.find('\n', start) - start);
}

TEST_P(ReleaseTrustTest, DecidesAsTheRowSays) {
    Case c;
    GetParam().change(c);
    ReleaseTrust trust;
    const std::string refusal = Decide(c, trust);
    if (GetParam().refusal.empty()) {
        EXPECT_EQ(refusal, "");
        // Set only on acceptance; the refused rows check that it stays false, so a caller cannot
        // take a refused release for a signed one.
        EXPECT_TRUE(trust.signedRelease);
        EXPECT_EQ(trust.keyIds.size(), GetParam().signers);
        EXPECT_EQ(trust.channel, "studio");
    } else {
        EXPECT_NE(refusal.find(GetParam().refusal), std::string::npos) << refusal;
        EXPECT_FALSE(trust.signedRelease);
    }
}

// Accepted before, signed by key a (the test fills in its id).
const AcceptedRelease kAccepted42{"studio", "", 42, "2026-12-01T10:00:00.000Z"};

// Each attack is refused with its reason; the good cases are taken.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseTrustTest,
    testing::Values(
        Row{"ManifestChangedAfterSigning",
            [](Case& c) {
                c.tamper = [](const std::string& manifest, std::vector<std::string>&) {
                    std::string text = ReadFile(manifest);
                    // The new version has the same form and length, so the manifest still reads
                    // well and only the signature can give the change away.
                    text.replace(text.find("1.2.0.4"), 7, "1.2.0.5");
                    WriteFile(manifest, text);
                };
            },
            "does not fit the manifest: the manifest was changed after it was signed"},
        Row{"SignatureByAnUntrustedKey", [](Case& c) { c.signers = {"mallory"}; },
            "signed by 0 distinct trusted key(s), 1 required; not trusted: key "},
        Row{"TrustedKeysIdOnAnotherKeysSignature",
            [](Case& c) {
                // Key a signs as well, just to supply a signature file from which its id can be
                // copied.
                c.signers = {"a", "mallory"};
                c.tamper = [](const std::string&, std::vector<std::string>& signatures) {
                    // mallory's signature under a's key id (bytes 2..9 of the decoded line).
                    constexpr qsizetype kIdEnd = 10;
                    const QByteArray a_line =
                        QByteArray::fromBase64(QByteArray::fromStdString(LineOf(signatures[0], 1)));
                    QByteArray m_line =
                        QByteArray::fromBase64(QByteArray::fromStdString(LineOf(signatures[1], 1)));
                    // The first 10 bytes are the two of the algorithm and the eight of the key id.
                    // The signature after them stays mallory's, so a's key is looked up and does
                    // not fit.
                    m_line.replace(0, kIdEnd, a_line.left(kIdEnd));
                    ReplaceLine(signatures[1], 1, m_line.toBase64().toStdString());
                    // The good signature by a has to go, since one signer is enough here and it
                    // could carry the release by itself.
                    signatures.erase(signatures.begin());
                };
            },
            "does not fit the manifest"},
        Row{"TrustedCommentChanged",
            [](Case& c) {
                c.tamper = [](const std::string&, std::vector<std::string>& signatures) {
                    ReplaceLine(signatures[0], 2, "trusted comment: release 43");
                };
            },
            "trusted comment of the signature by key "},
        Row{"TruncatedSignatureFile",
            [](Case& c) {
                c.tamper = [](const std::string&, std::vector<std::string>& signatures) {
                    const std::string text = ReadFile(signatures[0]);
                    // Half of the text is gone, and with it the lines at the end.
                    WriteFile(signatures[0], text.substr(0, text.size() / 2));
                };
            },
            "not a minisign signature"},
        Row{"GarbledSignatureFile",
            [](Case& c) {
                c.tamper = [](const std::string&, std::vector<std::string>& signatures) {
                    // "!" is no base64 character. The first line stays good, so the refusal is
                    // about the second.
                    ReplaceLine(signatures[0], 1, "RUS!!!!garbled");
                };
            },
            "not a minisign signature: its second line is not the signature in base64"},
        Row{"OneKeyTwiceCountsOnce",
            [](Case& c) {
                c.trusted = {"a", "b", "c"};
                // Two signature files, but one distinct key: 1 is less than the 2 required,
                // although three keys are trusted.
                c.signers = {"a", "a"};
                c.required = 2;
            },
            "signed by 1 distinct trusted key(s) ("},
        Row{"OlderSerial",
            [](Case& c) {
                // Not expired and properly signed, so the lower serial alone, 41 after 42, causes
                // the refusal.
                c.manifestText =
                    ManifestText(R"("channel": "studio", "serial": 41, "expires": "2027-01-31T00:00:00Z")");
                c.accepted = {kAccepted42};
            },
            "release 41 of channel studio is older than release 42 accepted on 2026-12-01"},
        Row{"Expired",
            [](Case& c) {
                // kNow lies on the following day, so the release has already ended.
                c.manifestText =
                    ManifestText(R"("channel": "studio", "serial": 42, "expires": "2026-12-16T23:59:59Z")");
            },
            "release 42 of channel studio expired on 2026-12-16T23:59:59Z"},
        Row{"SignedWithoutSerial",
            [](Case& c) {
                // The signature is good; what is refused is that a signed manifest lacks its
                // serial.
                c.manifestText = ManifestText(R"("channel": "studio", "expires": "2027-01-31T00:00:00Z")");
            },
            "$.serial: missing; a signed manifest names its channel, serial and expires"},
        Row{"OneSigner", [](Case&) {}, "", 1},
        Row{"TwoOfThreeSigners",
            [](Case& c) {
                c.trusted = {"a", "b", "c"};
                // Signed in another order than the keys are trusted, and without b: two distinct
                // keys out of three meet the 2 required.
                c.signers = {"c", "a"};
                c.required = 2;
            },
            "", 2},
        Row{"LegacySignature", [](Case& c) { c.legacy = true; }, "", 1},
        Row{"SameReleaseAgain", [](Case& c) { c.accepted = {kAccepted42}; }, "", 1},
        Row{"OlderSerialOnPurpose",
            [](Case& c) {
                // The same manifest and store as in OlderSerial; allowOlder alone turns the
                // refusal into an acceptance.
                c.manifestText =
                    ManifestText(R"("channel": "studio", "serial": 41, "expires": "2027-01-31T00:00:00Z")");
                c.accepted = {kAccepted42};
                c.allowOlder = true;
            },
            "", 1},
        Row{"OtherChannelsSerialDoesNotCount",
            [](Case& c) {
                // The record carries a's id as well, so only the channel differs: 99 in "lab" must
                // not hold back 42 in "studio".
                c.accepted = {{"lab", "", 99, "2026-12-01T10:00:00.000Z"}};
            },
            "", 1}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
