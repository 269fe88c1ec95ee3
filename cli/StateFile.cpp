/*
 * Keeps the results of update jobs as lines of JSON and tells from them which devices are done.
 * Open must come first: it loads the records of earlier runs and leaves a descriptor for Append,
 * which adds one line per result. StateLine and ReadStateLine are the two directions of the same
 * format, so a key changed in one has to change in the other. AlreadyUpdated works only on the
 * records it is given.
 */
#include "cli/StateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

#include "update/FwImageInfo.h"

namespace {

constexpr const char* kOutcomeOk = "OK";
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
        // Zero is treated as a failure too, because going on without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// True when the file is empty or ends with a line break.
bool EndsWithLineBreak(int fd) {
    char last = '\n';
    const off_t size = lseek(fd, 0, SEEK_END);
    return size <= 0 || (pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

}  // namespace

// Compact output has no line breaks between fields, and JSON escapes those inside a text, so a
// record stays on one line.
std::string StateLine(const StateRecord& record) {
    const QJsonObject object{{"device", Text(record.device)},   {"serial_no", Text(record.serialNo)},
                             {"slot", Text(record.slot)},       {"sha256", Text(record.sha256)},
                             {"outcome", Text(record.outcome)}, {"time", Text(record.time)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

bool ReadStateLine(const std::string& line, StateRecord& record) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    // These four decide whether a device is done, so a line without one of them is refused before
    // record is touched. A missing serial_no or time is accepted and reads as empty.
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
    return true;
}

bool AlreadyUpdated(const std::vector<StateRecord>& records, const std::string& device,
                    const std::vector<PlannedImage>& images) {
    bool any = false;
    for (const PlannedImage& image : images) {
        const std::string slot(GetSlotName(image.slot));
        const StateRecord* last = nullptr;
        // The search runs to the end because the file is in order of writing and the latest record
        // counts. An OK followed by a FAILED for the same device and slot therefore means the
        // device runs again.
        for (const StateRecord& record : records) {
            if (record.device == device && record.slot == slot) {
                last = &record;
            }
        }
        // One image that does not match is enough: the device is then not done, even if its other
        // images are.
        if (last == nullptr || last->outcome != kOutcomeOk || last->sha256 != image.sha256) {
            return false;
        }
        any = true;
    }
    // Without images nothing was compared, so the answer is false and the device is not taken for
    // updated.
    return any;
}

StateFile::~StateFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string StateFile::Open(const std::string& path) {
    path_ = path;
    // Read before the file is opened for appending, which creates it when missing. A file that
    // does not exist yet simply gives no lines.
    std::ifstream existing(path, std::ios::binary);
    for (std::string line; std::getline(existing, line);) {
        StateRecord record;
        // Lines that are no record are passed over, so one damaged line does not lose the others.
        if (ReadStateLine(line, record)) {
            records_.push_back(record);
        }
    }
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return "--state: cannot open \"" + path + "\": " + std::strerror(errno);
    }
    // A line torn by a crash is closed, so the next record starts on a line of its own.
    if (!EndsWithLineBreak(fd_) && !WriteAll(fd_, "\n")) {
        return "--state: cannot write \"" + path + "\": " + std::strerror(errno);
    }
    return {};
}

std::string StateFile::Append(const StateRecord& record) {
    // Covers the write and the fsync, so lines of two threads cannot mix even when a write is
    // continued. The new record is not added to records_, so Records() keeps showing what Open
    // read.
    const std::lock_guard<std::mutex> guard(lock_);
    if (!WriteAll(fd_, StateLine(record) + "\n") || fsync(fd_) != 0) {
        return std::strerror(errno);
    }
    return {};
}

std::string UtcTimeNow() {
    const auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds come from this one reading, so they belong together: 1500 ms gives
    // second 1 and the fraction .500.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / kMsPerSecond);
    std::tm utc{};
    // gmtime_r fills the caller's own tm, so threads asking for the time at once do not share a
    // buffer.
    gmtime_r(&seconds, &utc);
    char text[32];
    const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
    char ms_text[8];
    // Padded to three digits, since 7 ms has to read .007 and not .7.
    std::snprintf(ms_text, sizeof(ms_text), ".%03dZ", static_cast<int>(ms % kMsPerSecond));
    return std::string(text, length) + ms_text;
}
