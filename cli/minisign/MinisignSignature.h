#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/minisign/MinisignKey.h"

// A signature file as minisign writes it ("fleet.json.minisig"): the file's signature by one
// key, and a trusted comment bound to that signature by a second one.
struct MinisignSignature {
    static constexpr size_t kSignatureBytes = 64;

    bool prehashed = true;  // "ED": signs the file's BLAKE2b-512 (minisign's default); "Ed": the file
    std::array<uint8_t, MinisignKey::kIdBytes> keyId{};
    std::array<uint8_t, kSignatureBytes> signature{};
    std::string trustedComment;                              // after "trusted comment: "
    std::array<uint8_t, kSignatureBytes> globalSignature{};  // over signature and trusted comment
    std::string file;                                        // where it was read, for messages
};

// Reads the four lines: "untrusted comment: ...", base64 of the algorithm, key id and
// signature, "trusted comment: ...", base64 of the global signature. The refusal says what is
// wrong, empty when signature holds it.
std::string ParseMinisignSignature(std::string_view text, MinisignSignature& signature);

// Reads and parses the file; the refusal names the file.
std::string ReadMinisignSignatureFile(const std::string& path, MinisignSignature& signature);

// Checks, with key (whose id the signature names), that the signature was made over message
// and that its trusted comment is the one signed. The refusal says which failed; empty when
// both hold.
std::string VerifyMinisignSignature(const MinisignSignature& signature, const MinisignKey& key,
                                    std::string_view message);
