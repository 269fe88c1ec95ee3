/*
 * Checks the reading of minisign public keys and signatures. One test has the installed minisign
 * program make a key pair and sign a file, then reads both back and verifies the signature over
 * the file's text. The table of key texts and the key id test work on fixed strings and start no
 * program. The read, parse and verify functions return a refusal text, and an empty one means
 * success.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/minisign/MinisignKey.h"
#include "cli/minisign/MinisignSignature.h"
#include "tests/cli/MinisignTool.h"
#include "tests/support/TempFolder.h"

namespace {

class MinisignFileTest : public testing::Test {
protected:
    testsupport::TempFolder folder_{"zel_minisign"};
};

TEST_F(MinisignFileTest, ReadsTheKeyAndSignatureMinisignWritesWithTheIdItPrints) {
    const minisigntool::KeyPair pair = minisigntool::MakeKey(folder_.Path(), "release");
    MinisignKey key;
    ASSERT_EQ(ReadMinisignKeyFile(pair.publicKey, key), "");
    const std::string text = minisigntool::ReadFile(pair.publicKey);
    // The blank before the id and the newline after it pin both ends, so a text with a digit too
    // few or too many would not match the line minisign wrote.
    EXPECT_NE(text.find("minisign public key " + key.IdText() + "\n"), std::string::npos) << text;

    const std::string file = (folder_.Path() / "fleet.json").string();
    minisigntool::WriteFile(file, "{}");
    // The empty signature path leaves the name to minisign, which writes fleet.json.minisig next
    // to the file; the read below relies on that name.
    ASSERT_TRUE(minisigntool::Sign(pair, file, "", "channel studio"));
    MinisignSignature signature;
    ASSERT_EQ(ReadMinisignSignatureFile(file + ".minisig", signature), "");
    EXPECT_TRUE(signature.prehashed);
    EXPECT_EQ(signature.keyId, key.id);
    EXPECT_EQ(signature.trustedComment, "channel studio");
    EXPECT_EQ(VerifyMinisignSignature(signature, key, "{}"), "");
    // One added blank is enough: the signature covers the exact bytes, so "{} " must be refused
    // where "{}" was taken.
    EXPECT_NE(VerifyMinisignSignature(signature, key, "{} "), "");

    // Lines ended as on Windows read the same.
    std::string crlf;
    for (const char c : minisigntool::ReadFile(file + ".minisig")) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    MinisignSignature again;
    ASSERT_EQ(ParseMinisignSignature(crlf, again), "");
    EXPECT_EQ(VerifyMinisignSignature(again, key, "{}"), "");
}

struct KeyRow {
    const char* text;
    // Compared in full, so a reworded message has to be changed here too; "" means the key is
    // accepted.
    const char* refusal;
};

// minisign's own example key: "Ed", id, 32-byte key.
constexpr const char* kKeyLine = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";

// GoogleTest finds this by its argument's type and prints the key text instead of the raw bytes of
// the struct.
void PrintTo(const KeyRow& row, std::ostream* out) {
    *out << row.text;
}

class MinisignKeyTextTest : public testing::TestWithParam<KeyRow> {};

TEST_P(MinisignKeyTextTest, RefusesWhatIsNoKey) {
    MinisignKey key;
    const std::string refusal = ParseMinisignKey(GetParam().text, key);
    EXPECT_EQ(refusal, GetParam().refusal) << GetParam().text;
}

// 42 bytes make exactly 56 base64 characters without padding, so 41 bytes end in "=" and 43 in
// "==". The RWIf row keeps the length and changes only the third character, which belongs to the
// two bytes before the id, so it gets past the base64 check and fails on the key type. The first
// two rows show that the final newline may be absent.
INSTANTIATE_TEST_SUITE_P(
    Table, MinisignKeyTextTest,
    testing::Values(
        KeyRow{"untrusted comment: k\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n", ""},
        KeyRow{"untrusted comment: k\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3", ""},
        KeyRow{"", "not a minisign public key: it does not start with \"untrusted comment: \""},
        KeyRow{"RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n",
               "not a minisign public key: it does not start with \"untrusted comment: \""},
        // One byte short and one over: the key is exactly 42 bytes.
        KeyRow{"untrusted comment: k\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFM=\n",
               "not a minisign public key: its second line is not the key in base64"},
        KeyRow{"untrusted comment: k\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3AA==\n",
               "not a minisign public key: its second line is not the key in base64"},
        KeyRow{"untrusted comment: k\nRWIf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n",
               "not a minisign public key: not an Ed25519 key"},
        KeyRow{"untrusted comment: k\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\nmore\n",
               "not a minisign public key: more than two lines"}));

TEST(MinisignKeyId, IsPrintedLastByteFirstWithoutLeadingZerosAsMinisignDoes) {
    MinisignKey key;
    ASSERT_EQ(ParseMinisignKey(std::string("untrusted comment: k\n") + kKeyLine, key), "");
    EXPECT_EQ(key.IdText(), "E7620F1842B4E81F");
    // Read from the last byte, this is 0E 86 FE CE D6 95 8E E0; the leading 0 goes, which leaves
    // 15 digits instead of 16.
    EXPECT_EQ(MinisignKeyIdText({0xE0, 0x8E, 0x95, 0xD6, 0xCE, 0xFE, 0x86, 0x0E}), "E86FECED6958EE0");
    // Dropping zeros stops at the last digit, so the text is "0" and not empty.
    EXPECT_EQ(MinisignKeyIdText({}), "0");
}

}  // namespace
