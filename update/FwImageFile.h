#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file into bytes (denying writers that lock it while reading); true when
// every byte of the file arrived. The path is opened as it stands.
bool LoadFile(std::vector<uint8_t>& bytes, const std::string& path);
