#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Keys and signatures made by Debian's minisign program, as a release manager makes them.
namespace minisigntool {

struct KeyPair {
    std::string publicKey;  // NAME.pub
    std::string secretKey;  // NAME.key, without a password
};

// A new key pair in folder; empty paths when minisign failed (the test then fails).
KeyPair MakeKey(const std::filesystem::path& folder, const std::string& name);

// Signs file with the key into signature ("" gives FILE.minisig); legacy: minisign -l
// (the file itself, not its BLAKE2b-512). False when minisign failed.
bool Sign(const KeyPair& key, const std::string& file, const std::string& signature = "",
          const std::string& trusted_comment = "", bool legacy = false);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace minisigntool
