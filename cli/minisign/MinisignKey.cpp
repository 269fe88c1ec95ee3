/*
 * Turns minisign public key files into MinisignKey values and key ids into the text minisign
 * shows. Reading goes from the size-limited file read through the line splitter to the base64
 * decoder, and the decoded bytes are then cut into algorithm, id and key. The id text and the
 * base64 decoder are also used for signatures, so a change to either affects both formats.
 */
#include "cli/minisign/MinisignKey.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

#include "cli/minisign/MinisignLines.h"
#include "cli/minisign/SmallTextFile.h"

namespace {

constexpr int64_t kMaxKeyFileBytes = 4096;
constexpr size_t kAlgorithmBytes = 2;
constexpr char kEd25519[kAlgorithmBytes + 1] = "Ed";

}  // namespace

std::string MinisignKeyIdText(const std::array<uint8_t, MinisignKey::kIdBytes>& id) {
    std::string text;
    // The id is stored lowest byte first, so stored bytes 91 36 E3 15 71 D0 E0 8F print as
    // 8FE0D07115E33691.
    for (size_t i = id.size(); i > 0; --i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", id[i - 1]);
        text += digits;
    }
    // minisign prints the id as a number, without leading zeros.
    const size_t first = text.find_first_not_of('0');
    // An id whose digits are all zero has no first non-zero digit; substr would throw on npos, so
    // "0" is returned instead.
    return first == std::string::npos ? "0" : text.substr(first);
}

std::string MinisignKey::IdText() const {
    return MinisignKeyIdText(id);
}

bool DecodeMinisignBase64(std::string_view line, size_t expected, uint8_t* bytes) {
    size_t decoded = 0;
    const char* end = nullptr;
    // One byte of room beyond the expected length tells a longer line from an exact one.
    std::vector<uint8_t> room(expected + 1);
    // Because end is passed, libsodium stops at a character it cannot decode without failing.
    // Comparing end with the line's end is what refuses trailing text. bytes is written only after
    // all checks pass.
    if (sodium_base642bin(room.data(), room.size(), line.data(), line.size(), nullptr, &decoded, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != line.data() + line.size() || decoded != expected) {
        return false;
    }
    std::copy(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(expected), bytes);
    return true;
}

std::string ParseMinisignKey(std::string_view text, MinisignKey& key) {
    MinisignLines lines(text);
    std::string_view comment;
    std::string_view line;
    if (!lines.Next(comment) || !StartsWithUntrustedComment(comment)) {
        return "not a minisign public key: it does not start with \"untrusted comment: \"";
    }
    // 2 + 8 + 32 makes 42 bytes, which is a base64 line of 56 characters.
    constexpr size_t kKeyBytes = kAlgorithmBytes + MinisignKey::kIdBytes + MinisignKey::kPublicKeyBytes;
    uint8_t bytes[kKeyBytes];
    if (!lines.Next(line) || !DecodeMinisignBase64(line, kKeyBytes, bytes)) {
        return "not a minisign public key: its second line is not the key in base64";
    }
    if (bytes[0] != kEd25519[0] || bytes[1] != kEd25519[1]) {
        return "not a minisign public key: not an Ed25519 key";
    }
    if (!lines.AtEnd()) {
        return "not a minisign public key: more than two lines";
    }
    // The key is filled only after the last check, so a refusal leaves the caller's key as it was.
    std::copy(bytes + kAlgorithmBytes, bytes + kAlgorithmBytes + MinisignKey::kIdBytes, key.id.begin());
    std::copy(bytes + kAlgorithmBytes + MinisignKey::kIdBytes, bytes + kKeyBytes, key.publicKey.begin());
    return {};
}

std::string ReadMinisignKeyFile(const std::string& path, MinisignKey& key) {
    std::string text;
    if (const std::string reason = ReadSmallTextFile(path, kMaxKeyFileBytes, text); !reason.empty()) {
        return path + ": cannot read the key: " + reason;
    }
    if (const std::string refusal = ParseMinisignKey(text, key); !refusal.empty()) {
        return path + ": " + refusal;
    }
    key.file = path;
    return {};
}
