#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "cli/ImageFile.h"

// One job's result as the state file keeps it.
struct StateRecord {
    std::string device;    // "host:port", as in the summary
    std::string serialNo;  // empty when it was never read
    std::string slot;      // "ARM"
    std::string sha256;    // of the image the job sent
    std::string outcome;   // OK, FAILED, cancelled, unknown
    std::string time;      // when it ended: 2026-12-15T10:00:00.123Z (UTC)
};

// One JSON object per line, without a line break.
std::string StateLine(const StateRecord& record);
// False when line is no whole record (a line torn by a crash, or foreign text).
bool ReadStateLine(const std::string& line, StateRecord& record);

// A device needs no run when, for every image the plan gives it, the last record of that
// device and slot says OK with the same SHA-256. Failed, cancelled and interrupted ones (the
// last have no record) run again.
bool AlreadyUpdated(const std::vector<StateRecord>& records, const std::string& device,
                    const std::vector<PlannedImage>& images);

// The resumable record of a fleet run (--state FILE). Each result is appended as one whole
// line with a single write and made durable (fsync) before the next, so a crash leaves at
// most a torn last line, which reading skips and the next append starts after.
class StateFile {
public:
    StateFile() = default;
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    // Reads the records so far (none for a new file) and opens the file for appending; the
    // refusal names the file and the system's reason, empty when it is open.
    std::string Open(const std::string& path);
    const std::vector<StateRecord>& Records() const { return records_; }
    const std::string& Path() const { return path_; }
    // Any thread. The system's reason when the line was not made durable, else empty.
    std::string Append(const StateRecord& record);

private:
    std::string path_;
    int fd_ = -1;
    std::vector<StateRecord> records_;
    std::mutex lock_;  // one line at a time
};

// "2026-12-15T10:00:00.123Z": now, in UTC with milliseconds.
std::string UtcTimeNow();
