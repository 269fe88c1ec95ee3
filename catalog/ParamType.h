#pragma once

#include <cstdint>
#include <string_view>

namespace CUECP {

enum class ParamType : int32_t {
    Unknown = 0,
    Byte = 1,
    Word = 2,
    Long = 3,
    Ip = 4,
    String = 5,
    Binary = 6,
    Hms = 7,
    Ymd = 8,
    Ymdhms = 9,
};

// Outcome of storing or checking a parameter value (not a protocol result code).
enum class ParamResult : int32_t {
    Ok = 0,
    NotAllowed = 1,  // none of the options, or outside the effective range
    Invalid = 3,     // does not fit the type, or the text cannot be read
    BadLength = 4,   // byte length outside min_length..max_length
};

// Allowed numbers, bounds included; empty (no range) when max < min.
struct ValueRange {
    uint32_t min = 1;
    uint32_t max = 0;

    bool IsValid() const { return max >= min; }
    bool Contains(uint32_t value) const { return value >= min && value <= max; }
    bool operator==(const ValueRange&) const = default;
};

constexpr ValueRange kNoRange{1, 0};

// The nine type names compared without regard to case; an unknown name gives Unknown.
ParamType GetParamTypeCode(std::string_view type_name);
// "unknown" for any code outside 1..9.
std::string_view GetParamTypeName(ParamType type);
// False for codes outside 0..9.
bool IsKnownParamType(ParamType type);
bool IsNumericType(ParamType type);
// Value size of a fixed-size type (0 for Unknown); -1 for "string" and "binary".
int32_t GetFixedSize(ParamType type);

}  // namespace CUECP
