#pragma once

#include <cstdint>
#include <string>

// Reads a small file that outside hands wrote (a manifest, a signature, a key) whole into
// text. Only a regular file is read (a FIFO or device node would be read without end) and
// one larger than max_bytes is not read at all. The system's reason when it was not read,
// else empty.
std::string ReadSmallTextFile(const std::string& path, int64_t max_bytes, std::string& text);
