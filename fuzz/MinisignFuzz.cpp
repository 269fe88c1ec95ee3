// A minisign public key or signature file (the first byte chooses): refused as no key or
// signature, or read into fixed-size fields that verifying against any message can use.
#include <cstdlib>
#include <string>

#include "cli/minisign/MinisignKey.h"
#include "cli/minisign/MinisignSignature.h"
#include "fuzz/FuzzInput.h"

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const bool key_file = (input.TakeByte() & 1) != 0;
    const std::string text(input.Rest());
    if (key_file) {
        MinisignKey key;
        const std::string refusal = ParseMinisignKey(text, key);
        if (!refusal.empty() && !StartsWith(refusal, "not a minisign public key: ")) {
            std::abort();
        }
        if (refusal.empty() && (key.IdText().empty() || key.IdText().size() > 2 * MinisignKey::kIdBytes)) {
            std::abort();
        }
        return 0;
    }
    MinisignSignature signature;
    const std::string refusal = ParseMinisignSignature(text, signature);
    if (!refusal.empty()) {
        if (!StartsWith(refusal, "not a minisign signature: ")) {
            std::abort();
        }
        return 0;
    }
    // A signature read from outside text never verifies against a key it was not made with.
    MinisignKey key;
    key.id = signature.keyId;
    if (VerifyMinisignSignature(signature, key, text).empty()) {
        std::abort();
    }
    return 0;
}
