#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// SHA-256 of a byte run: the fingerprint an operator compares with the one published beside
// a firmware image, so the record shows which bytes went to the devices.
constexpr size_t kSha256Bytes = 32;
std::array<uint8_t, kSha256Bytes> Sha256(std::span<const uint8_t> bytes);
// The same as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(std::span<const uint8_t> bytes);
