#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text that came from a device (serial number, answers) made safe for a log line, a
// terminal, a window title or a message box: valid UTF-8 stays as it is; control characters
// (C0, DEL, C1, the line and paragraph separators U+2028/U+2029 and the bidirectional
// controls U+202A-U+202E, U+2066-U+2069) and bytes that are not valid UTF-8 become "\xNN",
// byte by byte, so no device can break or forge a line, reorder it or steer a terminal.
std::string PrintableText(std::string_view text);

// Length of the well-formed UTF-8 sequence at text[at] and its code point; 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF included).
size_t DecodeUtf8Sequence(std::string_view text, size_t at, uint32_t& code_point);
