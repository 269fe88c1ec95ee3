#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// An Ed25519 public key as minisign writes it to its public key file.
struct MinisignKey {
    static constexpr size_t kIdBytes = 8;
    static constexpr size_t kPublicKeyBytes = 32;

    std::array<uint8_t, kIdBytes> id{};  // as stored: minisign prints it reversed
    std::array<uint8_t, kPublicKeyBytes> publicKey{};
    std::string file;  // where it was read, for messages

    // "8FE0D07115E33691", as minisign prints it in the key file's comment and when it signs.
    std::string IdText() const;
};

// A key id as minisign prints it: the 8 bytes as stored, last first, in upper-case hexadecimal
// without leading zeros.
std::string MinisignKeyIdText(const std::array<uint8_t, MinisignKey::kIdBytes>& id);

// The decoded bytes of one line of minisign's base64 (standard alphabet, padded), or false.
// bytes must come out exactly expected long.
bool DecodeMinisignBase64(std::string_view line, size_t expected, uint8_t* bytes);

// Reads a public key file of minisign: "untrusted comment: ..." and then the key line,
// base64 of "Ed", the key id and the 32-byte public key; a line break after the key line,
// a carriage return before it, and nothing else may follow. The refusal says what is wrong,
// empty when key holds the key.
std::string ParseMinisignKey(std::string_view text, MinisignKey& key);

// Reads and parses the file; the refusal names the file.
std::string ReadMinisignKeyFile(const std::string& path, MinisignKey& key);
