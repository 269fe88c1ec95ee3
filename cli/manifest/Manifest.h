#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One image of a fleet manifest: which slot it fills, the file and its fingerprint, the
// version it installs and the device types it fits.
struct ManifestImage {
    int32_t slot = 0;
    std::string file;    // as written, relative to the manifest's folder
    std::string path;    // the file as opened: the manifest's folder joined with file
    std::string sha256;  // 64 lower-case hexadecimal digits
    uint32_t version = 0;
    std::vector<uint16_t> deviceTypes;  // empty: any device type
    bool hasMinimum = false;            // "requires_at_least" given
    uint32_t requiresAtLeast = 0;
    std::string where;  // its JSON path, "$.images[2]", for messages

    bool Fits(uint16_t device_type) const;
};

// What the manifest asks for: every image in the order written.
struct Manifest {
    std::string path;  // as given, for messages
    std::vector<ManifestImage> images;
    std::string text{};  // the bytes read, which a signature covers
    // The release: required when the manifest is signed, so that a host can refuse an older
    // release (serial) or one a mirror kept too long (expires).
    std::string channel{};  // empty: not given
    bool hasSerial = false;
    uint64_t serial = 0;       // each release of a channel raises it
    std::string expires{};     // as written, "2026-12-31T00:00:00Z"; empty: not given
    int64_t expiresUnixS = 0;  // the same in seconds since 1970 (UTC)
};

// The one format this program reads.
constexpr int32_t kManifestFormat = 1;
// A manifest holds at most this much; a larger one is refused with its size, before it is read.
constexpr int64_t kMaxManifestBytes = int64_t{1024} * 1024;

// Where a byte of text stands as an editor shows it: "line 7, column 3" (both from 1, the
// column in characters).
std::string LineAndColumn(const std::string& text, size_t offset);

// Reads the manifest's text (its images' files are not touched): the format, every field of
// every image, and that no device type can take two images of one slot. The refusal reads
// "FILE: $.images[2].sha256: what is wrong"; empty when manifest holds it. folder: the
// manifest's folder, which relative file names count from.
std::string ParseManifest(const std::string& text, const std::string& name, const std::string& folder,
                          Manifest& manifest);

// Reads the manifest file and parses it; the refusal also covers a file that cannot be read.
std::string ReadManifest(const std::string& path, Manifest& manifest);
