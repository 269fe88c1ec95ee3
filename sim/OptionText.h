#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/SimOptions.h"

// Readers for the texts of the simulator's command-line options. Each gives nothing and sets
// error to a sentence naming what is wrong.
namespace sim {

struct ListenAddress {
    std::string host;
    uint16_t port = 0;
};

// "HOST:PORT", port 0 to 65535 (0 picks a free port).
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error);
// A decimal number within min..max.
std::optional<int64_t> ParseNumberIn(std::string_view text, int64_t min, int64_t max, std::string& error);
// "ITEM:CODE[:COUNT]": data item, acknowledgement code 1 to 255, count (default 1).
std::optional<NackFault> ParseNackFault(std::string_view text, std::string& error);
// "echo", "zero" or "own": what a device puts in a data answer's echoed fields.
std::optional<EchoedFields> ParseEchoedFields(std::string_view text, std::string& error);
std::string_view EchoedFieldsName(EchoedFields fields);
// "CODE@PERCENT": a non-zero device error number, reported from PERCENT (0 to 100) on.
std::optional<DeviceErrorFault> ParseDeviceErrorFault(std::string_view text, std::string& error);
// "N:SERIAL" or "N:SERIAL:TYPE".
std::optional<SwapFault> ParseSwapFault(std::string_view text, std::string& error);

}  // namespace sim
