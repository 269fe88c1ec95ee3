#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A firmware version number as the device's version function reports it (one unsigned 32-bit
// value per image) in the form an engineer reads. The catalog gives the value no form; we read
// one part of the version per byte, most significant first, so 0x01020007 reads "1.2.0.7".
// That reading is a guess, so the full form keeps the device's number beside it:
// "1.2.0.7 (16908295)". Any thread.
std::string FwVersionText(uint32_t raw);
std::string FwVersionWithRaw(uint32_t raw);
// The inverse of FwVersionText: "1.2.0.7" gives 0x01020007. Exactly four decimal parts of
// 0 to 255; anything else gives nothing.
std::optional<uint32_t> ParseFwVersionText(std::string_view text);
