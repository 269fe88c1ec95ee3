/*
 * Carries command-line bytes into a QString and back without loss. Valid UTF-8 is converted as it
 * is; a byte outside a valid sequence travels as one lone low surrogate, so byte 0xE4 becomes
 * U+DCE4 and comes back as 0xE4. Both directions share the offset 0xDC00, so the constants must
 * change together.
 */
#include "cli/arguments/ArgumentText.h"

#include <cstdint>

#include "tools/PrintableText.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + the byte (0x80 to 0xFF)
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

}  // namespace

QString ArgumentText(const std::string& bytes) {
    QString text;
    for (size_t at = 0; at < bytes.size();) {
        uint32_t code_point = 0;
        const size_t length = DecodeUtf8Sequence(bytes, at, code_point);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
        at += length;
    }
    return text;
}

std::string RawText(const QString& text) {
    std::string bytes;
    qsizetype run = 0;  // start of the characters not yet converted
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A low surrogate right after a high one is half of a real character, not a kept byte:
        // U+1F480 is stored as D83D DC80, and without this check its second half would become byte
        // 0x80.
        const bool paired = i > 0 && text.at(i - 1).isHighSurrogate();
        if (unit >= kFirstEscape && unit <= kLastEscape && !paired) {
            bytes += text.mid(run, i - run).toStdString();
            bytes += static_cast<char>(unit - kEscapeBase);
            run = i + 1;
        }
    }
    return bytes + text.mid(run).toStdString();
}
