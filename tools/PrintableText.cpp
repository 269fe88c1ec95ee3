/*
 * Turns arbitrary bytes into displayable text by walking the input one UTF-8 sequence at a time.
 * PrintableText asks DecodeUtf8Sequence for the length and code point at each position, copies
 * accepted sequences unchanged and writes the rest as hexadecimal escapes. The functions keep no
 * state between calls.
 */
#include "tools/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr uint32_t kFirstPrintable = 0x20;
constexpr uint32_t kDelete = 0x7F;
constexpr uint32_t kLastC1 = 0x9F;
constexpr uint32_t kSurrogateFirst = 0xD800;
constexpr uint32_t kSurrogateLast = 0xDFFF;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
// Line and paragraph separators end a line for some readers; the bidirectional embeddings,
// overrides and isolates reorder what follows them on screen.
constexpr uint32_t kLineSeparator = 0x2028;
constexpr uint32_t kParagraphSeparator = 0x2029;
constexpr uint32_t kFirstBidiEmbedding = 0x202A;
constexpr uint32_t kLastBidiOverride = 0x202E;
constexpr uint32_t kFirstBidiIsolate = 0x2066;
constexpr uint32_t kLastBidiIsolate = 0x2069;

void AppendEscaped(std::string& out, unsigned char byte) {
    // Room for four characters and the terminating null: byte 0x9B gives \x9B.
    char escaped[5];
    std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
    out += escaped;
}

}  // namespace

// The position must be below text.size(), since the lead byte is read unchecked. When the result
// is 0, code_point may hold a partial value and must not be used.
size_t DecodeUtf8Sequence(std::string_view text, size_t at, uint32_t& code_point) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
        code_point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
        code_point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
        code_point = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    const bool surrogate = code_point >= kSurrogateFirst && code_point <= kSurrogateLast;
    // The smallest value allowed for the length rejects overlong forms: C0 80 decodes to 0, which
    // is below 0x80.
    if (code_point < least || surrogate || code_point > kLastCodePoint) {
        return 0;
    }
    return length;
}

namespace {

bool IsControl(uint32_t code_point) {
    return code_point < kFirstPrintable || (code_point >= kDelete && code_point <= kLastC1) ||
           code_point == kLineSeparator || code_point == kParagraphSeparator ||
           (code_point >= kFirstBidiEmbedding && code_point <= kLastBidiOverride) ||
           (code_point >= kFirstBidiIsolate && code_point <= kLastBidiIsolate);
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t code_point = 0;
        const size_t length = DecodeUtf8Sequence(text, at, code_point);
        if (length == 0 || IsControl(code_point)) {
            // A C1 control is two bytes in UTF-8: each is shown, so nothing of it survives.
            const size_t shown = length == 0 ? 1 : length;
            for (size_t i = 0; i < shown; ++i) {
                AppendEscaped(out, static_cast<unsigned char>(text[at + i]));
            }
            // An invalid sequence advances by one byte only, so a good character right after it is
            // kept: E2 41 gives \xE2 followed by A.
            at += shown;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}
