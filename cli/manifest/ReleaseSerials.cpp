/*
 * Keeps a host's accepted release serials in a JSON file, read and written under an exclusive
 * lock. Open takes the lock and loads the records, Highest answers from memory, and Accept updates
 * the memory and rewrites the file; the destructor releases the lock. Open must succeed before
 * Accept, which relies on its path and records. Since the lock spans reading and writing, two runs
 * cannot both start from the same old records and lose one another's serial.
 */
#include "cli/manifest/ReleaseSerials.h"

#include <fcntl.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/minisign/SmallTextFile.h"
#include "platform/ReplaceFile.h"

namespace {

constexpr int64_t kMaxFileBytes = int64_t{4} * 1024 * 1024;
// Above this, whole numbers start to share a double: 9007199254740993 would be read back as
// 9007199254740992.
constexpr double kMaxSerial = 9007199254740991.0;  // exact in JSON's numbers
constexpr const char* kFolder = "zel-fwupdate";
constexpr const char* kFileName = "accepted-releases.json";

std::string Named(const std::string& path) {
    return "the accepted releases \"" + path + "\"";
}

// The folder is the user's alone: whoever may write it may reset the memory.
std::string MakeFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A bare file name has no parent folder, so there is nothing to make.
    if (folder.empty() || std::filesystem::exists(folder, error)) {
        return {};
    }
    // The comma expression sets the folder to owner-only and then tests the error that call left,
    // so a failure of either step gives the refusal.
    if (!std::filesystem::create_directories(folder, error) ||
        (std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error), error)) {
        return "cannot make the folder \"" + folder.string() + "\": " + error.message();
    }
    return {};
}

}  // namespace

// Closing the descriptor drops the fcntl lock. Such a lock belongs to the process, so closing any
// other descriptor of the lock file in this process would drop it early.
ReleaseSerials::~ReleaseSerials() {
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

std::string ReleaseSerials::Open(const std::string& path) {
    path_ = path;
    if (const std::string refusal = MakeFolder(path); !refusal.empty()) {
        return Named(path) + ": " + refusal;
    }
    // The lock sits on a sibling file because replacing the JSON file would leave a lock on the
    // old one. The sibling is not deleted: a waiting run could then lock the removed file while
    // another locks a new one.
    const std::string lock_path = path + ".lock";
    // A write lock needs a descriptor open for writing, hence O_RDWR although nothing is written.
    lockFd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        return Named(path) + ": cannot open its lock \"" + lock_path + "\": " + std::strerror(errno);
    }
    // Waited for: another run holds it only while it checks its manifest (one host updating
    // several devices at once, as Ansible's forks do, checks one after the other).
    struct flock lock {};
    // Start and length stay zero, which with SEEK_SET covers the whole file.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int locked = -1;
    // A signal handler can interrupt the wait with EINTR; that is no failure, so the wait starts
    // again.
    do {
        locked = fcntl(lockFd_, F_SETLKW, &lock);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        return Named(path) + ": cannot lock \"" + lock_path + "\": " + std::strerror(errno);
    }
    std::error_code error;
    // On a first run there is no file yet: the records stay empty and the lock is held all the
    // same.
    if (!std::filesystem::exists(path, error)) {
        return {};
    }
    std::string text;
    if (const std::string reason = ReadSmallTextFile(path, kMaxFileBytes, text); !reason.empty()) {
        return "cannot read " + Named(path) + ": " + reason;
    }
    if (!ReadReleaseSerials(text, records_)) {
        return Named(path) +
               " cannot be read as this program wrote it; it keeps the releases this host accepted, so it "
               "is not replaced: repair it or give another file with --trust-state";
    }
    return {};
}

const AcceptedRelease* ReleaseSerials::Highest(const std::string& channel,
                                               const std::vector<std::string>& key_ids) const {
    // With key A at serial 5 and key B at 8, asking for both gives B's record and asking for A
    // gives 5. The pointer leads into records_, so it must not be used after Accept, which may
    // move them.
    const AcceptedRelease* highest = nullptr;
    for (const AcceptedRelease& record : records_) {
        if (record.channel == channel &&
            std::find(key_ids.begin(), key_ids.end(), record.keyId) != key_ids.end() &&
            (highest == nullptr || record.serial > highest->serial)) {
            highest = &record;
        }
    }
    return highest;
}

std::string ReleaseSerials::Accept(const std::string& channel, const std::vector<std::string>& key_ids,
                                   uint64_t serial, const std::string& now) {
    // With K1 at 7 and K2 unknown, accepting 9 for both sets both to 9. Accepting 7 instead leaves
    // K1 and its day alone and adds K2 at 7. A serial never goes down here.
    bool changed = false;
    for (const std::string& key_id : key_ids) {
        const auto known = std::find_if(records_.begin(), records_.end(), [&](const AcceptedRelease& record) {
            return record.channel == channel && record.keyId == key_id;
        });
        if (known == records_.end()) {
            records_.push_back({channel, key_id, serial, now});
            changed = true;
        } else if (known->serial < serial) {
            *known = {channel, key_id, serial, now};
            changed = true;
        }
    }
    // Running the same release again changes nothing, so the file is not written.
    if (!changed) {
        return {};
    }
    const platform::FileWriteResult written = platform::ReplaceFile(path_, ReleaseSerialsText(records_));
    return written ? std::string() : written.reason;
}

std::string DefaultReleaseSerialsPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base;
    // Only an absolute XDG_STATE_HOME counts; a relative one would make the memory depend on the
    // working directory, so HOME is used then.
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else if (home != nullptr && home[0] != '\0') {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return (base / kFolder / kFileName).string();
}

// Serials are written as doubles, exact up to kMaxSerial; ReadReleaseSerials refuses a larger one.
std::string ReleaseSerialsText(const std::vector<AcceptedRelease>& records) {
    QJsonArray list;
    for (const AcceptedRelease& record : records) {
        list.append(QJsonObject{{"channel", QString::fromStdString(record.channel)},
                                {"key", QString::fromStdString(record.keyId)},
                                {"serial", static_cast<double>(record.serial)},
                                {"accepted", QString::fromStdString(record.accepted)}});
    }
    return QJsonDocument(QJsonObject{{"releases", list}}).toJson().toStdString();
}

bool ReadReleaseSerials(const std::string& text, std::vector<AcceptedRelease>& records) {
    records.clear();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    // A document that is not an object yields an empty object here, so it fails the array test and
    // is refused too.
    if (error.error != QJsonParseError::NoError || !document.object().value("releases").isArray()) {
        return false;
    }
    for (const QJsonValue& value : document.object().value("releases").toArray()) {
        const QJsonObject object = value.toObject();
        // A missing or non-numeric serial becomes -1 and fails the range test below; 2.5 fails the
        // floor test.
        const double serial = object.value("serial").toDouble(-1);
        if (!object.value("channel").isString() || !object.value("key").isString() ||
            !object.value("accepted").isString() || serial < 0 || serial > kMaxSerial ||
            std::floor(serial) != serial) {
            // One bad record refuses the whole text: a partial list would silently forget an
            // accepted release. On false, records is empty.
            records.clear();
            return false;
        }
        records.push_back({object.value("channel").toString().toStdString(),
                           object.value("key").toString().toStdString(), static_cast<uint64_t>(serial),
                           object.value("accepted").toString().toStdString()});
    }
    return true;
}
