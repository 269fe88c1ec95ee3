/*
 * Reads minisign signature files and checks them against a public key. Parsing fills a
 * MinisignSignature from four lines but proves nothing; verification then makes two checks with
 * the same key, first of the message and then of the trusted comment. Both steps return an empty
 * string on success and the reason otherwise.
 */
#include "cli/minisign/MinisignSignature.h"

#include <sodium.h>

#include <vector>

#include "cli/minisign/MinisignLines.h"
#include "cli/minisign/SmallTextFile.h"

namespace {

constexpr int64_t kMaxSignatureFileBytes = 8192;
constexpr size_t kAlgorithmBytes = 2;
constexpr size_t kPrehashBytes = 64;  // minisign's BLAKE2b-512
constexpr std::string_view kTrustedCommentStart = "trusted comment: ";

}  // namespace

// Fields are filled as the lines are read, so after a refusal signature may be partly set and must
// not be used.
std::string ParseMinisignSignature(std::string_view text, MinisignSignature& signature) {
    MinisignLines lines(text);
    std::string_view line;
    if (!lines.Next(line) || !StartsWithUntrustedComment(line)) {
        return "not a minisign signature: it does not start with \"untrusted comment: \"";
    }
    // 2 + 8 + 64 makes 74 bytes, which is 100 base64 characters with padding.
    constexpr size_t kLineBytes =
        kAlgorithmBytes + MinisignKey::kIdBytes + MinisignSignature::kSignatureBytes;
    uint8_t bytes[kLineBytes];
    if (!lines.Next(line) || !DecodeMinisignBase64(line, kLineBytes, bytes)) {
        return "not a minisign signature: its second line is not the signature in base64";
    }
    // The case of the second letter picks what was signed: "ED" the hash of the file, "Ed" the
    // file itself. Verification has to follow the same choice, which prehashed carries.
    if (bytes[0] != 'E' || (bytes[1] != 'D' && bytes[1] != 'd')) {
        return "not a minisign signature: an algorithm other than Ed25519";
    }
    signature.prehashed = bytes[1] == 'D';
    std::copy(bytes + kAlgorithmBytes, bytes + kAlgorithmBytes + MinisignKey::kIdBytes,
              signature.keyId.begin());
    std::copy(bytes + kAlgorithmBytes + MinisignKey::kIdBytes, bytes + kLineBytes,
              signature.signature.begin());
    if (!lines.Next(line) || line.substr(0, kTrustedCommentStart.size()) != kTrustedCommentStart) {
        return "not a minisign signature: its third line does not start with \"trusted comment: \"";
    }
    // The prefix is cut off because the global signature covers only the text after it; keeping it
    // would make the second check fail.
    signature.trustedComment = std::string(line.substr(kTrustedCommentStart.size()));
    if (!lines.Next(line) ||
        !DecodeMinisignBase64(line, MinisignSignature::kSignatureBytes, signature.globalSignature.data())) {
        return "not a minisign signature: its fourth line is not the trusted comment's signature in base64";
    }
    // Only one line break may follow the fourth line. An additional empty line is refused like
    // other extra text.
    if (!lines.AtEnd()) {
        return "not a minisign signature: more than four lines";
    }
    return {};
}

std::string ReadMinisignSignatureFile(const std::string& path, MinisignSignature& signature) {
    std::string text;
    if (const std::string reason = ReadSmallTextFile(path, kMaxSignatureFileBytes, text); !reason.empty()) {
        return path + ": cannot read the signature: " + reason;
    }
    if (const std::string refusal = ParseMinisignSignature(text, signature); !refusal.empty()) {
        return path + ": " + refusal;
    }
    signature.file = path;
    return {};
}

std::string VerifyMinisignSignature(const MinisignSignature& signature, const MinisignKey& key,
                                    std::string_view message) {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) {
        return "the signature cannot be checked: libsodium did not start";
    }
    std::vector<uint8_t> signed_bytes(message.begin(), message.end());
    // In the prehashed case the 64-byte digest replaces the copy of the message. The hash reads
    // from message and not from signed_bytes, which has just been resized and is being
    // overwritten.
    if (signature.prehashed) {
        signed_bytes.resize(kPrehashBytes);
        crypto_generichash(signed_bytes.data(), kPrehashBytes,
                           reinterpret_cast<const uint8_t*>(message.data()), message.size(), nullptr, 0);
    }
    if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                    key.publicKey.data()) != 0) {
        return "the signature by key " + key.IdText() +
               " does not fit the manifest: the manifest was changed after it was signed, or the signature "
               "is another file's";
    }
    // The global signature was made over the 64 signature bytes followed directly by the comment
    // text, so the order here has to stay. This ties the comment to this one signature: a comment
    // taken from another signature file does not verify.
    std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    if (crypto_sign_verify_detached(signature.globalSignature.data(), global.data(), global.size(),
                                    key.publicKey.data()) != 0) {
        return "the trusted comment of the signature by key " + key.IdText() + " was changed after signing";
    }
    return {};
}
