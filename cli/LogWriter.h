#pragma once

#include <string>
#include <string_view>

// Appends "[YYYY-MM-DD hh:mm:ss] text\r\n" to the file (the program's own log when the path
// is empty), as the desktop tool writes its log: under an advisory lock, with the same
// attempts and pauses, the line dropped when every attempt fails. Lines from the threads of
// one process are written one at a time.
void AppendLogLine(const std::string& path, std::string_view text);
