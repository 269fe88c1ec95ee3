#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/RecordedDevice.h"

namespace sim {

// The largest trace read: a 4 MiB image's upload makes about 20 MiB.
constexpr size_t kMaxTraceBytes = 512ull * 1024 * 1024;
// A line holds at most one frame of 524 bytes as hex beside its other fields.
constexpr size_t kMaxTraceLineBytes = 4096;

// Reads a trace's JSON lines (docs/traces.md): its first line names the format; a frame's
// hex must be a whole number of bytes. A last line cut short without its line end (the
// program that wrote it was stopped) is left out. False with "line N: reason" otherwise.
bool ReadTraceText(std::string_view text, std::vector<TraceLine>& lines, std::string& error);
// The same from a file; the file's own problems come as "cannot read PATH: reason".
bool ReadTraceFile(const std::string& path, std::vector<TraceLine>& lines, std::string& error);

}  // namespace sim
