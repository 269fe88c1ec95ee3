#include "uecp/FrameTraceFile.h"

#include <cerrno>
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
    const std::lock_guard guard(lock_);
    if (file_ != nullptr && !failed_ && std::fflush(file_.get()) != 0) {
        Fail(errno);
    }
}

bool FrameTraceFile::Healthy() const {
    const std::lock_guard guard(lock_);
    return !failed_;
}

bool FrameTraceFile::OpenLocked() {
    if (file_ != nullptr || failed_) {
        return !failed_;
    }
    file_.reset(std::fopen(path_.c_str(), "we"));
    if (file_ == nullptr) {
        Fail(errno);
        return false;
    }
    Put("{\"event\":\"trace\",\"format\":" + std::to_string(kFormat) +
            ",\"masked\":" + (mask_ ? "true" : "false") + "}",
        true);
    return !failed_;
}

void FrameTraceFile::Write(const FrameTraceEvent& event) {
    const std::lock_guard guard(lock_);
    if (!OpenLocked()) {
        return;
    }
    const std::string& device = event.device != nullptr ? *event.device : std::string();
    line_ = "{\"t_us\":" + std::to_string(event.time_us) + ",\"conn\":" + std::to_string(event.connection) +
            ",\"device\":";
    AppendJsonText(line_, mask_ ? masker_.Label(device) : device);
    line_ += ",\"event\":\"";
    line_ += KindName(event.kind);
    line_ += '"';
    switch (event.kind) {
        case FrameTraceEvent::Kind::kFrame: {
            const bool sent = event.direction == FrameTraceEvent::Direction::kSent;
            line_ += sent ? ",\"dir\":\"sent\"" : ",\"dir\":\"received\"";
            AppendFrameFields(line_, event.raw, event.count);
            std::vector<uint8_t> raw(event.raw, event.raw + event.count);
            if (mask_) {
                masker_.Frame(event.connection, event.direction, raw);
            }
            line_ += ",\"hex\":";
            AppendHex(line_, raw.data(), raw.size());
            break;
        }
        case FrameTraceEvent::Kind::kDisconnect:
            line_ += ",\"cause\":";
            AppendJsonText(line_, event.cause);
            break;
        case FrameTraceEvent::Kind::kConnect:
        case FrameTraceEvent::Kind::kTimeout:
        case FrameTraceEvent::Kind::kCancel:
            line_ += ",\"result\":\"";
            line_ += ResultCodeName(event.result);
            line_ += '"';
            break;
    }
    line_ += '}';
    // What ends or stalls a conversation reaches the disk at once; frames go in blocks.
    Put(line_, event.kind != FrameTraceEvent::Kind::kFrame);
}

void FrameTraceFile::Put(const std::string& line, bool flush) {
    if (failed_ || file_ == nullptr) {
        return;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), file_.get()) == line.size() &&
                         std::fputc('\n', file_.get()) != EOF && (!flush || std::fflush(file_.get()) == 0);
    if (!written) {
        Fail(errno);
    }
}

void FrameTraceFile::Fail(int error) {
    if (failed_) {
        return;
    }
    failed_ = true;
    if (report_) {
        report_("cannot write the trace file " + path_ + ": " + std::strerror(error));
    }
}
