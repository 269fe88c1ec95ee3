/*
 * Takes trace events from connection threads and writes them as JSON lines from a single thread.
 * Write copies the event into waiting_ under lock_ and starts the writer when needed; Run swaps
 * the queue out and, without the lock, passes each record to WriteRecord, which opens the file on
 * first use. The file, the masker, line_ and failed_ belong to the writing thread alone and need
 * no lock. After Fail, records are still drained but no longer written.
 */
#include "uecp/FrameTraceFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "uecp/core/UecpFrame.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

const char* KindName(FrameTraceEvent::Kind kind) {
    switch (kind) {
        case FrameTraceEvent::Kind::kConnect:
            return "connect";
        case FrameTraceEvent::Kind::kFrame:
            return "frame";
        case FrameTraceEvent::Kind::kDisconnect:
            return "disconnect";
        case FrameTraceEvent::Kind::kTimeout:
            return "timeout";
        case FrameTraceEvent::Kind::kCancel:
            return "cancel";
    }
    return "?";
}

// Bytes outside printable ASCII as \u00XX: a label that is not UTF-8 still gives valid JSON.
void AppendJsonText(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\u00";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendHex(std::string& out, const uint8_t* bytes, size_t count) {
    out += '"';
    for (size_t i = 0; i < count; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0x0F];
    }
    out += '"';
}

// The fields a frame states for certain, whatever the device is: sequence counter, message
// length, the first message byte and whether the CRC matched.
void AppendFrameFields(std::string& out, const uint8_t* raw, int32_t count) {
    const std::unique_ptr<FrameData> frame = ParseFrame(raw, count);
    // Only a count within these limits is unstuffed. The sequence counter and length are then
    // given even when the CRC fails, whereas mec needs message bytes from ParseFrame.
    const bool whole = count >= Uecp::kFrameOverhead && count <= Uecp::kMaxStuffedFrame;
    if (whole) {
        std::vector<uint8_t> plain(static_cast<size_t>(count));
        UnstuffFrame(raw, count, plain.data());
        out += ",\"sqc\":" + std::to_string(plain[Uecp::kOffsetSequence]);
        out += ",\"mfl\":" + std::to_string(plain[Uecp::kOffsetLength]);
    }
    if (frame->Size() > 0) {
        out += ",\"mec\":" + std::to_string(frame->Data()[0]);
    }
    out += frame->crc_ok ? ",\"crc_ok\":true" : ",\"crc_ok\":false";
}

}  // namespace

FrameTraceFile::FrameTraceFile(std::string path, bool mask, FailureReport report)
    : path_(std::move(path)), mask_(mask), report_(std::move(report)) {}

FrameTraceFile::~FrameTraceFile() {
    {
        // Setting the flag under the lock keeps it from slipping in between the writer's check and
        // its sleep. No other thread may still be calling Write at this point.
        const std::lock_guard guard(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) {
        writer_.join();
    }
}

void FrameTraceFile::Write(const FrameTraceEvent& event) {
    Record record;
    record.kind = event.kind;
    record.connection = event.connection;
    record.time_us = event.time_us;
    // The event's pointers need to hold only during the call, so device and bytes are copied, and
    // before the lock is taken to keep it short.
    record.device = event.device != nullptr ? *event.device : std::string();
    record.direction = event.direction;
    if (event.raw != nullptr && event.count > 0) {
        record.raw.assign(event.raw, event.raw + event.count);
    }
    record.result = event.result;
    // Unlike device and raw, cause must not be null, because it is assigned to a string unchecked.
    record.cause = event.cause;
    const bool urgent = event.kind != FrameTraceEvent::Kind::kFrame;
    {
        const std::lock_guard guard(lock_);
        if (overflow_) {
            return;
        }
        // The event that finds 65536 others waiting is dropped, as are all later ones. Those
        // already queued are still written before the writer reports the failure.
        if (waiting_.size() >= kMaxWaitingEvents) {
            overflow_ = true;
        } else {
            waiting_.push_back(std::move(record));
        }
        urgent_ = urgent_ || urgent;
        // Checked under the lock, so two connections delivering their first events together cannot
        // both start a writer.
        if (!writer_.joinable()) {
            writer_ = std::thread([this] { Run(); });
        }
    }
    if (urgent) {
        wake_.notify_one();
    }
}

void FrameTraceFile::Run() {
    // Frames are written in batches; what ends or stalls a conversation wakes the writer at once.
    constexpr auto kBatch = std::chrono::milliseconds(20);
    std::vector<Record> batch;
    for (bool stop = false; !stop;) {
        bool overflow = false;
        {
            std::unique_lock guard(lock_);
            wake_.wait_for(guard, kBatch, [this] { return stop_ || urgent_; });
            // The swap hands over the whole queue at once and gives waiting_ the emptied vector
            // with its storage, so the connections never wait for file output.
            batch.swap(waiting_);
            urgent_ = false;
            // Read under the same lock as the swap, so the last pass includes everything queued
            // before the stop.
            stop = stop_;
            overflow = overflow_;
        }
        for (const Record& record : batch) {
            WriteRecord(record);
        }
        batch.clear();
        if (overflow) {
            Fail("the trace is made faster than the file takes it");
        }
        // Output is buffered, so a write error may show only here. Flushing on each pass also lets
        // the file be read while the trace is still running.
        if (file_ != nullptr && !failed_ && std::fflush(file_.get()) != 0) {
            Fail(std::strerror(errno));
        }
    }
}

bool FrameTraceFile::Open() {
    if (file_ != nullptr || failed_) {
        return !failed_;
    }
    // The "w" empties an existing file; the "e", a C library extension, closes the descriptor when
    // the process executes another program.
    file_.reset(std::fopen(path_.c_str(), "we"));
    if (file_ == nullptr) {
        Fail(std::strerror(errno));
        return false;
    }
    Put("{\"event\":\"trace\",\"format\":" + std::to_string(kFormat) +
        ",\"masked\":" + (mask_ ? "true" : "false") + "}");
    // Writing the format line may itself have failed, and then no record may follow it.
    return !failed_;
}

void FrameTraceFile::WriteRecord(const Record& record) {
    if (!Open()) {
        return;
    }
    line_ = "{\"t_us\":" + std::to_string(record.time_us) + ",\"conn\":" + std::to_string(record.connection) +
            ",\"device\":";
    AppendJsonText(line_, mask_ ? masker_.Label(record.device) : record.device);
    line_ += ",\"event\":\"";
    line_ += KindName(record.kind);
    line_ += '"';
    switch (record.kind) {
        case FrameTraceEvent::Kind::kFrame: {
            const bool sent = record.direction == FrameTraceEvent::Direction::kSent;
            line_ += sent ? ",\"dir\":\"sent\"" : ",\"dir\":\"received\"";
            // The fields come from the bytes before masking, so crc_ok describes the frame as it
            // was handed over, even if the masked hex differs. The masker works on a copy.
            AppendFrameFields(line_, record.raw.data(), static_cast<int32_t>(record.raw.size()));
            std::vector<uint8_t> raw = record.raw;
            if (mask_) {
                masker_.Frame(record.connection, record.direction, raw);
            }
            line_ += ",\"hex\":";
            AppendHex(line_, raw.data(), raw.size());
            break;
        }
        case FrameTraceEvent::Kind::kDisconnect:
            line_ += ",\"cause\":";
            AppendJsonText(line_, record.cause);
            break;
        case FrameTraceEvent::Kind::kConnect:
        case FrameTraceEvent::Kind::kTimeout:
        case FrameTraceEvent::Kind::kCancel:
            line_ += ",\"result\":\"";
            line_ += ResultCodeName(record.result);
            line_ += '"';
            break;
    }
    line_ += '}';
    Put(line_);
}

void FrameTraceFile::Put(const std::string& line) {
    if (failed_ || file_ == nullptr) {
        return;
    }
    if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() ||
        std::fputc('\n', file_.get()) == EOF) {
        Fail(std::strerror(errno));
    }
}

void FrameTraceFile::Fail(const std::string& reason) {
    if (failed_) {
        return;
    }
    // Set before reporting, this turns later Open, Put and Fail calls into no-ops, so the report
    // is made once.
    failed_ = true;
    if (report_) {
        report_("cannot write the trace file " + path_ + ": " + reason);
    }
}
