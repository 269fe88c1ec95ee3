#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/request/CliCommand.h"

// A hosts-file line longer than this is refused: no host name comes near it.
constexpr size_t kMaxHostsLineBytes = 1024;

// Reads a hosts file: one HOST[:PORT] per line (default_port when none is given); blank lines
// and lines starting with # are skipped, spaces around a line are not part of it. Each device
// is appended with "FILE:LINE" as its origin. The file is read piece by piece and no line is
// held longer than kMaxHostsLineBytes. The refusal (the file and the system's reason, or
// FILE:LINE and what is wrong, with at most 80 characters of the line shown), else empty.
std::string ReadHostsFile(const std::string& path, const std::string& default_port,
                          std::vector<DeviceAddress>& devices);
