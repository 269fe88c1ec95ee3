#pragma once

#include <string>
#include <string_view>

#include "platform/ReplaceFile.h"

namespace platform {

// Private-profile (INI) files: a "[section]" line followed by "key=value" lines. Section and
// key names match without regard to case; names and values are read without the blanks
// around them; lines beginning with ';' or '#' are comments; a UTF-8 byte-order mark at the
// start is read past and kept. The file is read for every call.

// The value of key in section, or default_value when the file, the section or the key is
// missing. A present key with an empty value gives the empty text.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view default_value, const std::string& file_name);

// Writes one key: replaces its line, or adds it after the last line of its section, or adds
// the section at the end; creates the file when missing and keeps every other line as it was.
// The file is replaced as a whole (ReplaceFile), so a crash or a full disk never leaves it
// empty or half written. Fails when the file cannot be read or written, or when a name or the value
// would break the line format (a line break anywhere, an empty name, '=' in the key, ']' in
// the section); the file is then unchanged.
FileWriteResult WritePrivateProfileString(std::string_view section, std::string_view key,
                                          std::string_view value, const std::string& file_name);

}  // namespace platform
