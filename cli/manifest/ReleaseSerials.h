#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The highest release serial of a channel that this host accepted signed by one key, and
// the day it was first accepted.
struct AcceptedRelease {
    std::string channel;
    std::string keyId;  // "8FE0D07115E33691"
    uint64_t serial = 0;
    std::string accepted;  // UTC time it was first accepted: "2026-12-01T10:00:00.000Z"
};

// The host's memory of accepted releases (the trust store), against rollback: a JSON file
// with one record per channel and signing key. A release is as old as the highest serial any
// of its valid signers has signed on its channel, so neither signing with a subset of the
// keys nor adding a key during a rotation brings an older release back. The file is replaced
// atomically and held under a lock (a sibling FILE.lock) from Open until this object ends.
class ReleaseSerials {
public:
    ReleaseSerials() = default;
    ~ReleaseSerials();
    ReleaseSerials(const ReleaseSerials&) = delete;
    ReleaseSerials& operator=(const ReleaseSerials&) = delete;

    // Takes the lock, waiting while another run holds it, and reads the records (a missing
    // file holds none; its folder is made for the user alone). The refusal names the file and
    // the reason; empty when open.
    std::string Open(const std::string& path);
    const std::string& Path() const { return path_; }

    // The record with the highest serial on channel among the keys, or nullptr.
    const AcceptedRelease* Highest(const std::string& channel, const std::vector<std::string>& key_ids) const;

    // Remembers serial for every key that has none higher on channel (a same serial keeps its
    // first day) and replaces the file when something changed. The system's reason when the
    // file could not be written, else empty.
    std::string Accept(const std::string& channel, const std::vector<std::string>& key_ids, uint64_t serial,
                       const std::string& now);

private:
    std::string path_;
    int lockFd_ = -1;
    std::vector<AcceptedRelease> records_;
};

// "$XDG_STATE_HOME/zel-fwupdate/accepted-releases.json", else under ~/.local/state; empty
// without a home folder.
std::string DefaultReleaseSerialsPath();

// The text of the records, and its reading; false for a file that is not such text.
std::string ReleaseSerialsText(const std::vector<AcceptedRelease>& records);
bool ReadReleaseSerials(const std::string& text, std::vector<AcceptedRelease>& records);
