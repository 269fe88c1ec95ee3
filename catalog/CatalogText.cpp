/*
 * Turns the texts of parameter values and catalog files into numbers, refusing with an empty
 * optional whatever does not match in full. ParseNumber is the base: byte triples pass their
 * pieces through it, a date with time is two such triples, and an address without dots is handed
 * to it whole. Dotted addresses are stricter and take plain decimal octets only.
 */
#include "catalog/CatalogText.h"

#include <algorithm>
#include <charconv>

#include "catalog/xml/TextCompare.h"
#include "tools/SimpleStringList.h"

namespace CUECP {

namespace {

constexpr std::string_view kHexPrefix = "0x";
constexpr size_t kMaxHexDigits = 8;
constexpr uint32_t kMaxByte = 255;
constexpr int32_t kTripleParts = 3;
constexpr int32_t kDateTimeParts = 2;
constexpr int32_t kIpOctets = 4;
constexpr size_t kMaxOctetDigits = 3;
constexpr char kDateSeparator = '-';
constexpr char kTimeSeparator = ':';
constexpr char kDateTimeSeparator = ' ';
constexpr char kOctetSeparator = '.';

// An empty text is refused, which is why "0x" without digits and an empty octet as in "1..2.3"
// fail.
bool AllOf(std::string_view text, bool (*accept)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), accept);
}
bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLowerHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f');
}

// from_chars reports overflow as an error, so 4294967296 is refused, not wrapped. Comparing stop
// with end refuses text that is only partly a number.
std::optional<uint32_t> ParseDigits(std::string_view digits, int base) {
    uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Accepts both notations of ParseNumber: "0x1f" gives 31, while "256" is refused.
std::optional<uint8_t> ParseByteNumber(std::string_view text) {
    const std::optional<uint32_t> value = ParseNumber(text);
    if (!value || *value > kMaxByte) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(*value);
}

}  // namespace

std::optional<uint32_t> ParseNumber(std::string_view text) {
    text = xml::TrimWhiteSpace(text);
    // The prefix is compared before any lowering of case, so "0X1F" falls through to the decimal
    // branch and fails there on the X. The digits themselves may be in either case.
    if (text.starts_with(kHexPrefix)) {
        const std::string digits = xml::ToLowerAscii(text.substr(kHexPrefix.size()));
        // Digits are counted, not the value, so nine digits fail even when the leading ones are
        // zeros.
        if (digits.size() > kMaxHexDigits || !AllOf(digits, IsLowerHexDigit)) {
            return std::nullopt;
        }
        return ParseDigits(digits, 16);
    }
    if (!AllOf(text, IsDecimalDigit)) {
        return std::nullopt;
    }
    return ParseDigits(text, 10);
}

std::optional<std::array<uint8_t, 3>> ParseByteTriple(std::string_view text, char separator) {
    std::array<uint8_t, 3> bytes{};
    if (text.empty()) {
        return bytes;
    }
    SimpleStringList pieces(separator, kListEscape);
    pieces.FromString(text);
    // The count has to be checked first, because the loop dereferences the text of all three
    // pieces.
    if (pieces.Count() != kTripleParts) {
        return std::nullopt;
    }
    for (int32_t i = 0; i < kTripleParts; ++i) {
        const std::optional<uint8_t> value = ParseByteNumber(*pieces.GetItemText(i));
        if (!value) {
            return std::nullopt;
        }
        bytes[static_cast<size_t>(i)] = *value;
    }
    return bytes;
}

std::optional<std::array<uint8_t, 6>> ParseDateTime(std::string_view text) {
    std::array<uint8_t, 6> bytes{};
    if (text.empty()) {
        return bytes;
    }
    SimpleStringList pieces(kDateTimeSeparator, kListEscape);
    pieces.FromString(text);
    if (pieces.Count() != kDateTimeParts) {
        return std::nullopt;
    }
    const auto date = ParseByteTriple(*pieces.GetItemText(0), kDateSeparator);
    const auto time = ParseByteTriple(*pieces.GetItemText(1), kTimeSeparator);
    if (!date || !time) {
        return std::nullopt;
    }
    // Date first, then time: "24-5-17 8:30:0" gives 24, 5, 17, 8, 30, 0.
    std::copy(date->begin(), date->end(), bytes.begin());
    std::copy(time->begin(), time->end(), bytes.begin() + kTripleParts);
    return bytes;
}

std::optional<uint32_t> ParseIpAddress(std::string_view text) {
    text = xml::TrimWhiteSpace(text);
    if (text.find(kOctetSeparator) == std::string_view::npos) {
        return ParseNumber(text);
    }
    uint32_t address = 0;
    for (int32_t octet = 0; octet < kIpOctets; ++octet) {
        // When no dot is left, find returns npos and min turns that into the end of the text.
        const size_t end = std::min(text.find(kOctetSeparator), text.size());
        const std::string_view digits = text.substr(0, end);
        const bool last = octet == kIpOctets - 1;
        // The fourth octet must end the text and the others must not. "1.2.3" fails at its third
        // octet, "1.2.3.4.5" at its fourth.
        if (digits.size() > kMaxOctetDigits || !AllOf(digits, IsDecimalDigit) ||
            (last != (end == text.size()))) {
            return std::nullopt;
        }
        const std::optional<uint32_t> value = ParseDigits(digits, 10);
        if (!value || *value > kMaxByte) {
            return std::nullopt;
        }
        address = (address << 8) | *value;
        // Removes the dot along with the digits, except after the last octet, where none follows
        // and end + 1 would run past the text.
        text.remove_prefix(last ? end : end + 1);
    }
    return address;
}

bool IsNotAvailable(std::string_view text) {
    return xml::EqualsNoCase(text, kNotAvailable);
}

}  // namespace CUECP
