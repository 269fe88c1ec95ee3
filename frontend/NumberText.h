#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A whole signed 32-bit decimal number: optional sign, digits, blanks around it allowed.
// Nothing when the text holds anything else or the value does not fit.
std::optional<int32_t> ParseDecimalInt32(std::string_view text);
