/*
 * Answers questions about parameter types from one table of name, size and numeric flag. The enum
 * value is the row index, so rows and enumerators must keep the same order.
 */
#include "catalog/ParamType.h"

#include <array>

#include "catalog/xml/TextCompare.h"

namespace CUECP {

namespace {

// Negative, so that it cannot be mistaken for a size; Unknown uses 0.
constexpr int32_t kVariableSize = -1;

struct TypeTraits {
    std::string_view name;
    int32_t fixed_size;
    bool numeric;
};

// Indexed by type code.
constexpr std::array<TypeTraits, 10> kTypes{{
    {"unknown", 0, false},
    {"byte", 1, true},
    {"word", 2, true},
    {"long", 4, true},
    {"ip", 4, true},
    {"string", kVariableSize, false},
    {"binary", kVariableSize, false},
    {"hms", 3, false},
    {"ymd", 3, false},
    {"ymdhms", 6, false},
}};

// A code outside the table falls back to row 0, so the functions built on this accept any number.
const TypeTraits& Traits(ParamType type) {
    return kTypes[IsKnownParamType(type) ? static_cast<size_t>(type) : 0];
}

}  // namespace

ParamType GetParamTypeCode(std::string_view type_name) {
    // The index of the matching row is the type code: "ip" is found at 4 and becomes
    // ParamType::Ip.
    for (size_t code = 0; code < kTypes.size(); ++code) {
        if (xml::EqualsNoCase(kTypes[code].name, type_name)) {
            return static_cast<ParamType>(code);
        }
    }
    return ParamType::Unknown;
}

std::string_view GetParamTypeName(ParamType type) {
    return Traits(type).name;
}

bool IsKnownParamType(ParamType type) {
    const auto code = static_cast<int32_t>(type);
    return code >= 0 && code < static_cast<int32_t>(kTypes.size());
}

bool IsNumericType(ParamType type) {
    return Traits(type).numeric;
}

int32_t GetFixedSize(ParamType type) {
    return Traits(type).fixed_size;
}

}  // namespace CUECP
