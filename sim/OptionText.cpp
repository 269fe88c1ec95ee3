/*
 * Turns option texts into typed values. The readers of compound texts cut them at their separators
 * and hand each numeric piece to ParseNumberIn, whose range check is what makes their later
 * narrowing casts lossless. When a piece fails, they put the whole text in front of the sentence
 * it left in error; on success error is not touched.
 */
#include "sim/OptionText.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

namespace sim {
namespace {

constexpr int64_t kMaxPort = 65535;
constexpr int64_t kMaxAckCode = 255;
constexpr int64_t kMaxPercent = 100;

// Read in both directions, by ParseEchoedFields and EchoedFieldsName, so a new name or value needs
// an entry only here.
constexpr std::array<std::pair<std::string_view, EchoedFields>, 3> kEchoedFields = {
    {{"echo", EchoedFields::kEchoed}, {"zero", EchoedFields::kZero}, {"own", EchoedFields::kOwn}}};

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

// from_chars takes a leading minus but no plus sign or leading space. Comparing stop with end
// refuses trailing characters such as "12x", and a value too large for int64_t is reported as not
// a number rather than as outside the range.
std::optional<int64_t> ParseNumberIn(std::string_view text, int64_t min, int64_t max, std::string& error) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end) {
        error = Quoted(text) + " is not a number";
        return std::nullopt;
    }
    if (value < min || value > max) {
        error = Quoted(text) + " is outside " + std::to_string(min) + " to " + std::to_string(max);
        return std::nullopt;
    }
    return value;
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& error) {
    // Splits at the last colon, so "a:b:80" gives host "a:b" and port 80. An empty host is
    // refused, and an empty port fails in ParseNumberIn.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = Quoted(text) + " is not HOST:PORT";
        return std::nullopt;
    }
    const std::optional<int64_t> port = ParseNumberIn(text.substr(colon + 1), 0, kMaxPort, error);
    if (!port) {
        error = "port of " + Quoted(text) + ": " + error;
        return std::nullopt;
    }
    return ListenAddress{std::string(text.substr(0, colon)), static_cast<uint16_t>(*port)};
}

std::optional<NackFault> ParseNackFault(std::string_view text, std::string& error) {
    const size_t first = text.find(':');
    if (first == std::string_view::npos) {
        error = Quoted(text) + " is not ITEM:CODE[:COUNT]";
        return std::nullopt;
    }
    // In "20:6:3" the colons are at 2 and 4, so the code is the one character at 3 and the count
    // is "3". In "20:6" there is no second colon and the code runs to the end. A third colon stays
    // in the count's text, which then fails as a number.
    const size_t second = text.find(':', first + 1);
    const std::string_view code_text = text.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    NackFault fault;
    // Each piece is parsed only if the one before it succeeded, so error keeps the first failure.
    // The default count of 1 is likewise given only after a valid code, so a count that is present
    // proves that item and code are too.
    const auto item = ParseNumberIn(text.substr(0, first), 0, std::numeric_limits<uint32_t>::max(), error);
    const auto code = item ? ParseNumberIn(code_text, 1, kMaxAckCode, error) : std::nullopt;
    const auto count =
        !code ? std::nullopt
        : second == std::string_view::npos
            ? std::optional<int64_t>(1)
            : ParseNumberIn(text.substr(second + 1), 1, std::numeric_limits<int32_t>::max(), error);
    if (!count) {
        error = Quoted(text) + ": " + error;
        return std::nullopt;
    }
    fault.data_id = static_cast<uint32_t>(*item);
    fault.ack_code = static_cast<uint8_t>(*code);
    fault.count = static_cast<int32_t>(*count);
    return fault;
}

std::optional<EchoedFields> ParseEchoedFields(std::string_view text, std::string& error) {
    for (const auto& [name, fields] : kEchoedFields) {
        if (text == name) {
            return fields;
        }
    }
    error = Quoted(text) + " is not echo, zero or own";
    return std::nullopt;
}

std::string_view EchoedFieldsName(EchoedFields fields) {
    for (const auto& [name, value] : kEchoedFields) {
        if (value == fields) {
            return name;
        }
    }
    // Reached only for a value that is not in the table.
    return "echo";
}

std::optional<DeviceErrorFault> ParseDeviceErrorFault(std::string_view text, std::string& error) {
    const size_t at = text.find('@');
    if (at == std::string_view::npos) {
        error = Quoted(text) + " is not CODE@PERCENT";
        return std::nullopt;
    }
    const auto code = ParseNumberIn(text.substr(0, at), std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max(), error);
    // "-5@40" gives code -5 and percent 40. The percent is skipped after a bad code, so that the
    // code's error survives.
    const auto percent = code ? ParseNumberIn(text.substr(at + 1), 0, kMaxPercent, error) : std::nullopt;
    if (!percent) {
        error = Quoted(text) + ": " + error;
        return std::nullopt;
    }
    // The range given for the code spans zero, so zero has to be refused separately.
    if (*code == 0) {
        error = Quoted(text) + ": the error code must not be 0";
        return std::nullopt;
    }
    return DeviceErrorFault{static_cast<int32_t>(*code), static_cast<int32_t>(*percent)};
}

std::optional<SwapFault> ParseSwapFault(std::string_view text, std::string& error) {
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    // Without a second colon the subtraction starts from npos and still exceeds what is left, so
    // substr stops at the end: "2:AB" and "2:AB:7" both give "AB". An empty serial number, as in
    // "2::7", is refused below.
    const std::string_view serial_no =
        first == std::string_view::npos ? std::string_view() : text.substr(first + 1, second - first - 1);
    if (serial_no.empty()) {
        error = Quoted(text) + " is not N:SERIAL[:TYPE]";
        return std::nullopt;
    }
    SwapFault swap;
    const auto from = ParseNumberIn(text.substr(0, first), 1, std::numeric_limits<int32_t>::max(), error);
    const auto type =
        !from || second == std::string_view::npos
            ? std::optional<int64_t>()
            : ParseNumberIn(text.substr(second + 1), 0, std::numeric_limits<uint16_t>::max(), error);
    // An empty type can mean that none was given or that it failed to parse; whether there is a
    // second colon tells the two apart.
    if (!from || (second != std::string_view::npos && !type)) {
        error = Quoted(text) + ": " + error;
        return std::nullopt;
    }
    swap.from_connection = static_cast<int32_t>(*from);
    swap.serial_no = std::string(serial_no);
    // Without a type in the text, device_type keeps SwapFault's own default.
    if (type) {
        swap.device_type = static_cast<uint16_t>(*type);
    }
    return swap;
}

}  // namespace sim
