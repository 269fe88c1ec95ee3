#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/request/ImageFile.h"

// One job's result as the state file keeps it, or (slot empty) how a device's whole run
// ended, after its verify.
struct StateRecord {
    std::string device;     // "host:port" as written, as in the summary
    std::string serialNo;   // as read (made printable); the record's key; empty when never read
    std::string slot;       // "ARM"; empty: the device's run
    std::string sha256;     // of the image the job sent; empty for the device's run
    std::string outcome;    // OK, FAILED, cancelled, unknown
    std::string time;       // when it ended: 2026-12-15T10:00:00.123Z (UTC)
    std::string verify{};   // the device's run: OK or FAILED when --verify was asked, else empty
    std::string release{};  // --manifest: what was trusted of it (the run's first line); else empty
};

// A state file holds at most this much; a larger one is refused with its size.
constexpr int64_t kMaxStateFileBytes = int64_t{64} * 1024 * 1024;
// A longer line is no record: it is skipped without being parsed.
constexpr size_t kMaxStateLineBytes = 4096;

// One JSON object per line, without a line break.
std::string StateLine(const StateRecord& record);
// False when line is no whole record (a line torn by a crash, or foreign text).
bool ReadStateLine(std::string_view line, StateRecord& record);
// The records of a state file's content, line by line; torn, foreign and overlong lines are
// skipped.
std::vector<StateRecord> ReadStateRecords(std::string_view content);

// A device (known by its serial number as read now) needs no run when its last run ended OK
// as a whole (its verify too when verify is asked) after every job recorded for it, and, for
// every image the plan gives it, its last job of that slot says OK with the same SHA-256.
// Failed, cancelled and interrupted ones (the last have no record of their run) run again,
// and so does a device whose serial number is unknown.
bool AlreadyUpdated(const std::vector<StateRecord>& records, const std::string& serial_no,
                    const std::vector<PlannedImage>& images, bool verify);

// The resumable record of a fleet run (--state FILE). Each result is appended as one whole
// line with a single write and made durable (fsync) before the next, so a crash leaves at
// most a torn last line, which reading skips and the next append (or open) starts after.
class StateFile {
public:
    StateFile() = default;
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    // Opens the file (a regular file, or a name not yet there) without waiting on it, takes
    // its lock for the rest of the run and reads the records so far; the refusal names the
    // file and the system's reason (another run's process id when that run holds the lock),
    // empty when it is open.
    std::string Open(const std::string& path);
    const std::vector<StateRecord>& Records() const { return records_; }
    const std::string& Path() const { return path_; }
    // Any thread. The system's reason when the line was not made durable, else empty.
    std::string Append(const StateRecord& record);
    // Before the first Append: every line then names what was trusted of the manifest.
    void SetRelease(std::string release) { release_ = std::move(release); }

private:
    std::string path_;
    int fd_ = -1;
    std::vector<StateRecord> records_;
    std::string release_;  // set before the jobs start, read only then
    std::mutex lock_;      // one line at a time
};

// "2026-12-15T10:00:00.123Z": now, in UTC with milliseconds.
std::string UtcTimeNow();
