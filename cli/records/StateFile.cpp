#include "cli/records/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "update/FwImageInfo.h"

namespace {

constexpr const char* kOutcomeOk = "OK";
constexpr const char* kVerifyInterruptedRecord = "interrupted";  // as the run recorded it
constexpr int kMsPerSecond = 1000;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Writes all of text, going on after a short write or an interrupt.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// What a path names when it is no regular file, for the refusal.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no regular file";
}

// The whole of a regular file of that size, read through fd.
bool ReadWhole(int fd, int64_t size, std::string& content) {
    content.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;  // shortened meanwhile
        }
        done += static_cast<size_t>(got);
    }
    content.resize(done);
    return true;
}

// True when the file is empty or ends with a line break.
bool EndsWithLineBreak(int fd) {
    char last = '\n';
    const off_t size = lseek(fd, 0, SEEK_END);
    return size <= 0 || (pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

}  // namespace

std::string StateLine(const StateRecord& record) {
    QJsonObject object{{"device", Text(record.device)},   {"serial_no", Text(record.serialNo)},
                       {"slot", Text(record.slot)},       {"sha256", Text(record.sha256)},
                       {"outcome", Text(record.outcome)}, {"time", Text(record.time)},
                       {"verify", Text(record.verify)}};
    if (!record.release.empty()) {
        object.insert("release", Text(record.release));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

bool ReadStateLine(std::string_view line, StateRecord& record) {
    if (line.size() > kMaxStateLineBytes) {
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    for (const char* key : {"device", "slot", "sha256", "outcome"}) {
        if (!object.value(key).isString()) {
            return false;
        }
    }
    record.device = object.value("device").toString().toStdString();
    record.serialNo = object.value("serial_no").toString().toStdString();
    record.slot = object.value("slot").toString().toStdString();
    record.sha256 = object.value("sha256").toString().toStdString();
    record.outcome = object.value("outcome").toString().toStdString();
    record.time = object.value("time").toString().toStdString();
    record.verify = object.value("verify").toString().toStdString();
    record.release = object.value("release").toString().toStdString();
    return true;
}

std::vector<StateRecord> ReadStateRecords(std::string_view content) {
    std::vector<StateRecord> records;
    while (!content.empty()) {
        const size_t end = std::min(content.find('\n'), content.size());
        StateRecord record;
        if (ReadStateLine(content.substr(0, end), record)) {
            records.push_back(record);
        }
        content.remove_prefix(std::min(end + 1, content.size()));
    }
    return records;
}

bool AlreadyUpdated(const std::vector<StateRecord>& records, const std::string& serial_no,
                    const std::vector<PlannedImage>& images, bool verify) {
    if (serial_no.empty() || images.empty()) {
        return false;
    }
    const StateRecord* run = nullptr;
    bool job_after_run = false;  // a later run of the device has no end recorded
    for (const StateRecord& record : records) {
        if (record.serialNo == serial_no) {
            job_after_run = !record.slot.empty() && run != nullptr;
            run = record.slot.empty() ? &record : run;
        }
    }
    // A verify cut short by Ctrl-C proved nothing but found nothing either: the images went in.
    if (run == nullptr || job_after_run || run->outcome != kOutcomeOk ||
        (verify && run->verify != kOutcomeOk && run->verify != kVerifyInterruptedRecord)) {
        return false;
    }
    for (const PlannedImage& image : images) {
        const std::string slot(GetSlotName(image.slot));
        const StateRecord* last = nullptr;
        for (const StateRecord& record : records) {
            if (record.serialNo == serial_no && record.slot == slot) {
                last = &record;
            }
        }
        if (last == nullptr || last->outcome != kOutcomeOk || last->sha256 != image.sha256) {
            return false;
        }
    }
    return true;
}

StateFile::~StateFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string StateFile::Open(const std::string& path) {
    path_ = path;
    const std::string named = "--state: \"" + path + "\"";
    struct stat info {};
    // Checked before opening: opening a FIFO or a device may wait or act on its own.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return named + " is " + KindOf(info.st_mode) + ", not a regular file";
    }
    // Without waiting, should the name have been replaced by a FIFO since.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return "--state: cannot open \"" + path + "\": " + std::strerror(errno);
    }
    if (fstat(fd_, &info) != 0) {
        return "--state: cannot read \"" + path + "\": " + std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return named + " is " + KindOf(info.st_mode) + ", not a regular file";
    }
    // A record lock, not flock: the holder's process id can be asked for. Held until the
    // descriptor closes at the end of the run.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd_, F_SETLK, &lock) != 0) {
        const int error = errno;
        if (error != EACCES && error != EAGAIN) {
            return "--state: cannot lock \"" + path + "\": " + std::strerror(error);
        }
        struct flock holder {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        const bool known = fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
        return named + " is in use by another run" +
               (known ? " (process " + std::to_string(holder.l_pid) + ")" : std::string()) +
               "; wait until it has ended or give another file";
    }
    if (info.st_size > kMaxStateFileBytes) {
        return named + " holds " + std::to_string(info.st_size) + " bytes, more than a state file may (" +
               std::to_string(kMaxStateFileBytes) + ")";
    }
    std::string content;
    if (!ReadWhole(fd_, std::min<int64_t>(info.st_size, kMaxStateFileBytes), content)) {
        return "--state: cannot read \"" + path + "\": " + std::strerror(errno);
    }
    records_ = ReadStateRecords(content);
    // A line torn by a crash is closed, so the next record starts on a line of its own.
    if (!EndsWithLineBreak(fd_) && !WriteAll(fd_, "\n")) {
        return "--state: cannot write \"" + path + "\": " + std::strerror(errno);
    }
    return {};
}

std::string StateFile::Append(const StateRecord& record) {
    const std::lock_guard<std::mutex> guard(lock_);
    StateRecord stamped = record;
    if (stamped.release.empty()) {
        stamped.release = release_;
    }
    // A line torn by a failed write (a full disk) is closed first, so this one stays readable.
    const std::string line = (EndsWithLineBreak(fd_) ? "" : "\n") + StateLine(stamped) + "\n";
    if (!WriteAll(fd_, line) || fsync(fd_) != 0) {
        return std::strerror(errno);
    }
    return {};
}

std::string UtcTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / kMsPerSecond);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
    char ms_text[8];
    std::snprintf(ms_text, sizeof(ms_text), ".%03dZ", static_cast<int>(ms % kMsPerSecond));
    return std::string(text, length) + ms_text;
}
