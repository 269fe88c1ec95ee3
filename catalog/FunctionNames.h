#pragma once

#include <cstdint>
#include <string_view>

// The device family's function name table: code to name and back.
namespace CUECP {

constexpr uint8_t kInvalidFunctionCode = 0xFF;
constexpr std::string_view kInvalidFunctionName = "invalid_mec_code";

// Codes that the protocol engine and the update job call by number.
namespace FunctionCode {
constexpr uint8_t kCommonInfo = 0;
constexpr uint8_t kSerialNo = 82;
constexpr uint8_t kFwVersion = 89;
constexpr uint8_t kUptime = 91;
constexpr uint8_t kZelPostMessage = 99;  // 'c'
constexpr uint8_t kZelData = 100;        // 'd'
}  // namespace FunctionCode

struct FunctionNameEntry {
    uint32_t code;
    std::string_view name;
};

// The name of the first row with that code, else "invalid_mec_code".
std::string_view GetFunctionName(uint32_t code);
// Number of rows (38).
int32_t GetFunctionCount();
// Code 0xFF and "invalid_mec_code" outside 0..count-1.
FunctionNameEntry GetFunctionEntry(int32_t row);
// A code written as "0x.." (any case, white space around ignored) that has a row, or a row's
// name in any case; else 0xFF. Decimal codes are not accepted.
uint8_t ParseFunctionCode(std::string_view text);

}  // namespace CUECP
