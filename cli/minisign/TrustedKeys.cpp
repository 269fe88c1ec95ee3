/*
 * Collects the public keys that signatures are checked against. Each place is resolved to a list
 * of files, each file is parsed, and the key is added unless it is already known. The first
 * refusal ends the run through the places, and keys may then hold those read before it, so the
 * list counts only when the returned text is empty.
 */
#include "cli/minisign/TrustedKeys.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kSystemPlace = "/etc/zel-fwupdate/trusted-keys.d";
// Relative on purpose: appending an absolute path with the / operator would discard the folder in
// front of it.
constexpr const char* kUserPlace = "zel-fwupdate/trusted-keys.d";
constexpr const char* kKeyExtension = ".pub";

// Keeps ids unique in keys, which lets a signature's key id lead to one key. The same key found
// again is skipped and the first file stays its source; the same id with different key bytes is
// refused, as the id alone could not tell which key was meant.
std::string AddKey(const MinisignKey& key, std::vector<MinisignKey>& keys) {
    for (const MinisignKey& known : keys) {
        if (known.id == key.id) {
            return known.publicKey == key.publicKey
                       ? std::string()
                       : key.file + ": key id " + key.IdText() + " is already the id of another key in " +
                             known.file + ": remove one of them";
        }
    }
    keys.push_back(key);
    return {};
}

}  // namespace

std::vector<std::string> DefaultTrustedKeyPlaces() {
    std::vector<std::string> places = {kSystemPlace};
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead. With HOME=/home/user the
    // place is /home/user/.config/zel-fwupdate/trusted-keys.d; with neither variable usable only
    // the system's place remains.
    if (config != nullptr && config[0] == '/') {
        places.push_back((std::filesystem::path(config) / kUserPlace).string());
    } else if (home != nullptr && home[0] != '\0') {
        places.push_back((std::filesystem::path(home) / ".config" / kUserPlace).string());
    }
    return places;
}

std::string ReadTrustedKeys(const std::vector<std::string>& places, bool must_exist,
                            std::vector<MinisignKey>& keys) {
    keys.clear();
    for (const std::string& place : places) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(place, error);
        if (!std::filesystem::exists(status)) {
            if (must_exist) {
                return place + ": no such file or folder of trusted keys";
            }
            continue;
        }
        std::vector<std::string> files;
        if (std::filesystem::is_directory(status)) {
            for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
                // Only the last extension counts, so "release.pub" is taken and "release.pub.bak"
                // is not. Subfolders are not searched.
                if (entry.path().extension() == kKeyExtension) {
                    files.push_back(entry.path().string());
                }
            }
            // When the folder cannot be opened the loop has no entries, so without this check it
            // would look like a folder without keys.
            if (error) {
                return place + ": cannot read the folder of trusted keys: " + error.message();
            }
            // A directory lists its entries in no fixed order. Sorting makes the order of the
            // keys, and which bad file is reported first, the same on each run.
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(place);
        }
        // A folder the operator named must hold a key: else the run would go unchecked.
        if (must_exist && files.empty()) {
            return place + ": no trusted key in it (minisign public key files named *.pub)";
        }
        for (const std::string& file : files) {
            MinisignKey key;
            if (std::string refusal = ReadMinisignKeyFile(file, key); !refusal.empty()) {
                return refusal;
            }
            if (std::string refusal = AddKey(key, keys); !refusal.empty()) {
                return refusal;
            }
        }
    }
    return {};
}
