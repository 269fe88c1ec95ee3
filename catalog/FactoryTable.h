#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "catalog/FunctionType.h"
#include "catalog/ParamType.h"

// The built-in catalog's entries as data: for each code and type that the devices offer, the
// request and answer parameters in wire order.
namespace CUECP::factory {

struct ParamEntry {
    std::string_view name;
    ParamType type;
    int32_t max_length;
    int32_t min_length;
    std::string_view options;                      // a byte parameter with options when not empty
    std::optional<std::string_view> default_text;  // given to the parameter at creation
};

struct FunctionEntry {
    uint8_t code;
    FunctionType type;
    std::span<const ParamEntry> request;
    std::span<const ParamEntry> answer;
};

std::span<const FunctionEntry> FunctionEntries();

}  // namespace CUECP::factory
