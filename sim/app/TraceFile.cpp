/*
 * Turns a recorded trace, one JSON object per line, into TraceLine values. ReadTraceFile loads the
 * file and hands its bytes to ReadTraceText, which cuts them at line ends, checks the first line
 * as the format header and passes later objects to ReadLine; that uses Count for the numbers and
 * Events for the event names. Reasons travel back as text: ReadLine returns one, empty meaning
 * success, ReadTraceText puts the line number in front and ReadTraceFile the path. After a failure
 * the vector can still hold the lines read before the bad one.
 */
#include "sim/app/TraceFile.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <map>

namespace sim {
namespace {

constexpr int kFormat = 1;
// Two hex digits make one byte, so the longest string accepted has 1048 characters.
constexpr int64_t kMaxFrameHexChars = 2 * 524;

const std::map<QString, TraceLine::Event>& Events() {
    static const std::map<QString, TraceLine::Event> events = {{"connect", TraceLine::Event::kConnect},
                                                               {"frame", TraceLine::Event::kFrame},
                                                               {"disconnect", TraceLine::Event::kDisconnect},
                                                               {"timeout", TraceLine::Event::kTimeout},
                                                               {"cancel", TraceLine::Event::kCancel}};
    return events;
}

// A whole number from 0 up that JSON keeps exactly (below 2^53).
bool Count(const QJsonObject& object, const char* key, int64_t& value) {
    const QJsonValue field = object.value(key);
    constexpr double kExact = 9007199254740992.0;
    // The range is tested before the cast, because converting a double outside int64_t's range is
    // undefined. The cast drops a fraction: 1.5 becomes 1, differs and is refused, while 3.0
    // passes as 3. A missing key gives an undefined value, which is no double either.
    if (!field.isDouble() || field.toDouble() < 0 || field.toDouble() >= kExact ||
        field.toDouble() != static_cast<double>(static_cast<int64_t>(field.toDouble()))) {
        return false;
    }
    value = static_cast<int64_t>(field.toDouble());
    return true;
}

std::string ReadLine(const QJsonObject& object, TraceLine& line) {
    // A missing or non-text event reads as an empty string, which the table does not hold. A
    // second header line is refused here too, since "trace" is not in the table.
    const auto event = Events().find(object.value("event").toString());
    if (event == Events().end()) {
        return "unknown event";
    }
    line.event = event->second;
    int64_t connection = 0;
    if (!Count(object, "t_us", line.time_us) || !Count(object, "conn", connection)) {
        return "t_us and conn must be whole numbers from 0 up";
    }
    line.connection = static_cast<uint64_t>(connection);
    if (!object.value("device").isString()) {
        return "no device";
    }
    line.device = object.value("device").toString().toStdString();
    if (line.event == TraceLine::Event::kDisconnect) {
        // A missing or different cause gives false, not an error.
        line.peer_closed = object.value("cause").toString() == "peer closed";
    }
    if (line.event != TraceLine::Event::kFrame) {
        return {};
    }
    const QString direction = object.value("dir").toString();
    if (direction != "sent" && direction != "received") {
        return "dir must be sent or received";
    }
    line.sent = direction == "sent";
    const QByteArray hex = object.value("hex").toString().toLatin1();
    if (hex.isEmpty() || hex.size() % 2 != 0 || hex.size() > kMaxFrameHexChars) {
        return "hex must hold 1 to 524 whole bytes";
    }
    // QByteArray::fromHex skips characters that are no hex digits and would quietly yield other
    // bytes, so this check has to come first. The cast keeps isxdigit defined for negative char
    // values.
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return "hex holds a character that is no hexadecimal digit";
        }
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    line.bytes.assign(bytes.begin(), bytes.end());
    return {};
}

}  // namespace

bool ReadTraceText(std::string_view text, std::vector<TraceLine>& lines, std::string& error) {
    lines.clear();
    if (text.size() > kMaxTraceBytes) {
        error = "a trace of more than " + std::to_string(kMaxTraceBytes) + " bytes is not read";
        return false;
    }
    size_t number = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const bool whole = end != std::string_view::npos;
        const std::string_view raw = text.substr(at, whole ? end - at : std::string_view::npos);
        // A line end as the very last character moves this to text.size(), so no empty line
        // follows it. An empty line further up is still parsed and refused.
        at = whole ? end + 1 : text.size();
        ++number;
        const auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        };
        if (raw.size() > kMaxTraceLineBytes) {
            return fail("longer than " + std::to_string(kMaxTraceLineBytes) + " bytes");
        }
        QJsonParseError parsed{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray(raw.data(), static_cast<qsizetype>(raw.size())), &parsed);
        if (!document.isObject()) {
            // Only a line without its line end can be cut short; a complete object there is read
            // like the others. A cut header is an error, as nothing before it names the format.
            if (!whole && number > 1) {
                break;  // cut short while it was written
            }
            return fail("not a JSON object");
        }
        const QJsonObject object = document.object();
        if (number == 1) {
            if (object.value("event").toString() != "trace" || object.value("format").toInt() != kFormat) {
                return fail("not a trace of format " + std::to_string(kFormat) +
                            " (its first line must be {\"event\":\"trace\",\"format\":1,...})");
            }
            continue;
        }
        TraceLine line;
        if (const std::string reason = ReadLine(object, line); !reason.empty()) {
            return fail(reason);
        }
        lines.push_back(std::move(line));
    }
    if (number == 0) {
        error = "empty: no trace";
        return false;
    }
    return true;
}

bool ReadTraceFile(const std::string& path, std::vector<TraceLine>& lines, std::string& error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path + ": " + file.errorString().toStdString();
        return false;
    }
    // Checked before readAll so that an oversized file is not loaded. ReadTraceText checks the
    // bytes really read once more, as size() can be 0 for files such as those in /proc.
    if (file.size() > static_cast<qint64>(kMaxTraceBytes)) {
        error = path + ": a trace of more than " + std::to_string(kMaxTraceBytes) + " bytes is not read";
        return false;
    }
    const QByteArray content = file.readAll();
    if (!ReadTraceText(std::string_view(content.constData(), static_cast<size_t>(content.size())), lines,
                       error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace sim
