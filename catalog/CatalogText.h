#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Readers for the texts of parameter values and catalog files.
namespace CUECP {

constexpr std::string_view kNotAvailable = "n/a";
constexpr char kListEscape = '/';

// An unsigned 32-bit number: white space at both ends is ignored; "0x" (lower-case x) and 1
// to 8 hexadecimal digits, or plain decimal digits up to 4294967295. No sign is accepted.
std::optional<uint32_t> ParseNumber(std::string_view text);

// Three numbers up to 255 joined by separator ('/' escapes); an empty text gives zeros.
std::optional<std::array<uint8_t, 3>> ParseByteTriple(std::string_view text, char separator);

// "y-m-d h:m:s" as six bytes in that order; an empty text gives zeros.
std::optional<std::array<uint8_t, 6>> ParseDateTime(std::string_view text);

// Four dotted decimal numbers up to 255, or one number (ParseNumber); the result holds the
// first octet in its most significant byte.
std::optional<uint32_t> ParseIpAddress(std::string_view text);

// True for "n/a" in any case.
bool IsNotAvailable(std::string_view text);

}  // namespace CUECP
