#pragma once

#include <cstdint>
#include <string_view>

namespace CUECP {

enum class FunctionType : int32_t {
    Unknown = 0,  // loaded without a valid type; cannot be executed
    Set = 1,      // a request without answer data
    Get = 2,      // a request whose answer carries data
};

// "set", "get", else "unknown".
std::string_view GetFunctionTypeName(FunctionType type);
// White space at both ends ignored, any case: "set" or "get", else Unknown.
FunctionType ParseFunctionType(std::string_view text);

}  // namespace CUECP
