// Text forms of a parameter's value and its options text.
#include <arpa/inet.h>

#include <cstdio>
#include <limits>

#include "catalog/CatalogText.h"
#include "catalog/CuecpParam.h"
#include "tools/SimpleStringList.h"

namespace CUECP {

namespace {

constexpr char kOptionSeparator = ',';
constexpr char kOptionAssign = '=';
constexpr int32_t kOptionParts = 2;
// Checked before the cast to uint8_t, so that 256 is refused and not cut to 0.
constexpr uint32_t kMaxOptionValue = 255;
constexpr char kHexSeparator = ',';
constexpr char kTimeSeparator = ':';
constexpr char kDateSeparator = '-';
constexpr char kDateTimeSeparator = ' ';
constexpr size_t kTripleBytes = 3;
constexpr int kBitsPerByte = 8;
constexpr int kIpOctets = 4;

// Guards the narrowing of a text size to the int32_t that the length checks take.
bool FitsLength(std::string_view text) {
    return text.size() <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// Works from the bytes alone and ignores has_value_; GetText is the place that turns a missing
// value into "n/a".
std::string CuecpParam::FormatValue() const {
    // Fixed-size values print their first bytes; missing ones print as 00.
    const auto triple = [this](size_t first, char separator) {
        std::string text;
        for (size_t i = first; i < first + kTripleBytes; ++i) {
            const int byte = static_cast<int32_t>(i) < value_.Size() ? value_.Data()[i] : 0;
            char digits[8];
            // Pads to two digits, so the bytes 9, 5, 30 print as 09:05:30. A byte has at most
            // three digits, which the buffer holds with its terminator.
            std::snprintf(digits, sizeof(digits), "%.2d", byte);
            if (i > first) {
                text.push_back(separator);
            }
            text += digits;
        }
        return text;
    };
    switch (type_) {
        case ParamType::Byte:
            return std::to_string(GetByte());
        case ParamType::Word:
            return std::to_string(GetWord());
        case ParamType::Long:
            // Unsigned, so that values of 2^31 and more read back.
            return std::to_string(GetLong());
        case ParamType::Ip: {
            // GetLong gives an ip in network byte order; ntohl turns it back into a number whose
            // top byte is the first octet, so the loop runs from octet 3 down to 0.
            const uint32_t address = ntohl(GetLong());
            std::string text;
            for (int octet = kIpOctets - 1; octet >= 0; --octet) {
                text += std::to_string((address >> (kBitsPerByte * octet)) & 0xFF);
                if (octet > 0) {
                    text.push_back('.');
                }
            }
            return text;
        }
        case ParamType::String: {
            const auto* bytes = reinterpret_cast<const char*>(value_.Data());
            // An empty value has a null data pointer, so the length is forced to 0 with it.
            const std::string_view all(bytes, bytes == nullptr ? 0 : static_cast<size_t>(value_.Size()));
            // The text ends at the first zero byte, so the zero bytes that SetType puts into a new
            // string value print as nothing. Without a zero byte, find gives npos and the whole
            // value is taken.
            return std::string(all.substr(0, all.find('\0')));
        }
        case ParamType::Binary:
            return value_.ToHexText(kHexSeparator, true);
        case ParamType::Hms:
            return triple(0, kTimeSeparator);
        case ParamType::Ymd:
            return triple(0, kDateSeparator);
        case ParamType::Ymdhms:
            return triple(0, kDateSeparator) + kDateTimeSeparator + triple(kTripleBytes, kTimeSeparator);
        case ParamType::Unknown:
            break;
    }
    return std::string();
}

// Stores nothing. Numeric types are judged by CheckValue, the others by whether the text can be
// read and, for string and binary, by its length.
ParamResult CuecpParam::CheckText(std::string_view text) const {
    if (IsNotAvailable(text)) {
        return ParamResult::Ok;
    }
    if (type_ == ParamType::Byte) {
        // Option names go before numbers: if an option named "10" has the value 3, the text "10"
        // means 3. SetFromText must keep the same order, or it would store something other than
        // what was checked here.
        if (const std::optional<uint8_t> option = FindOptionValue(text)) {
            return CheckValue(*option);
        }
    }
    if (type_ == ParamType::Ip) {
        // A text that is no address falls through and is tried as a plain number below.
        if (const std::optional<uint32_t> address = ParseIpAddress(text)) {
            return CheckValue(*address);
        }
    }
    if (IsNumeric()) {
        const std::optional<uint32_t> number = ParseNumber(text);
        // Too large a number is refused here, before a setter can mask it: 70000 for a word gives
        // NotAllowed, while SetWord alone would cut it to 4464.
        return number ? CheckValue(*number) : ParamResult::Invalid;
    }
    bool readable = false;
    switch (type_) {
        case ParamType::Binary: {
            ByteBuffer bytes;
            // The limits count decoded bytes, not characters of the hex text.
            readable = bytes.FromHexText(text, kHexSeparator) && IsLengthAllowed(bytes.Size());
            break;
        }
        case ParamType::String:
            readable = FitsLength(text) && IsLengthAllowed(static_cast<int32_t>(text.size()));
            break;
        case ParamType::Hms:
            readable = ParseByteTriple(text, kTimeSeparator).has_value();
            break;
        case ParamType::Ymd:
            readable = ParseByteTriple(text, kDateSeparator).has_value();
            break;
        case ParamType::Ymdhms:
            readable = ParseDateTime(text).has_value();
            break;
        default:
            break;
    }
    // A wrong length also ends as Invalid here; BadLength comes from SetBytes.
    return readable ? ParamResult::Ok : ParamResult::Invalid;
}

ParamResult CuecpParam::StoreNumberText(std::string_view text) {
    const std::optional<uint32_t> number = ParseNumber(text);
    if (!number) {
        return ParamResult::Invalid;
    }
    switch (type_) {
        case ParamType::Byte:
            return SetByte(*number);
        case ParamType::Word:
            return SetWord(*number);
        case ParamType::Long:
            return SetLong(*number);
        case ParamType::Ip:
            // SetIp expects network byte order and applies ntohl itself, so the number is swapped
            // first to arrive unchanged in StoreNumber.
            return SetIp(htonl(*number));
        default:
            return ParamResult::Invalid;
    }
}

ParamResult CuecpParam::SetFromText(std::string_view text) {
    // CheckText also answers Ok for "n/a", which SetText handles before it calls this method. An
    // Ok therefore does not prove that the text can be parsed, and the branches below test their
    // parse results again.
    const ParamResult check = CheckText(text);
    if (check != ParamResult::Ok) {
        return check;
    }
    std::optional<std::array<uint8_t, 6>> date_time;
    std::optional<std::array<uint8_t, 3>> triple;
    switch (type_) {
        case ParamType::Byte:
            if (const std::optional<uint8_t> option = FindOptionValue(text)) {
                // An option's value lies within the span of the options, so the clamp in
                // StoreNumber cannot change it.
                return SetByte(*option);
            }
            return StoreNumberText(text);
        case ParamType::Ip:
            if (const std::optional<uint32_t> address = ParseIpAddress(text)) {
                return SetIp(htonl(*address));
            }
            return StoreNumberText(text);
        case ParamType::Word:
        case ParamType::Long:
            return StoreNumberText(text);
        case ParamType::Binary: {
            ByteBuffer bytes;
            if (!bytes.FromHexText(text, kHexSeparator)) {
                return ParamResult::Invalid;
            }
            return SetBytes(bytes.Data(), bytes.Size());
        }
        case ParamType::String:
            // The cast loses nothing, because CheckText has already refused texts longer than an
            // int32_t can count.
            return SetBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
        case ParamType::Hms:
            triple = ParseByteTriple(text, kTimeSeparator);
            break;
        case ParamType::Ymd:
            triple = ParseByteTriple(text, kDateSeparator);
            break;
        case ParamType::Ymdhms:
            date_time = ParseDateTime(text);
            if (!date_time) {
                return ParamResult::Invalid;
            }
            // Six bytes, date first: FormatValue prints bytes 0 to 2 as the date and 3 to 5 as the
            // time.
            value_ = ByteBuffer(static_cast<int32_t>(date_time->size()), date_time->data());
            has_value_ = true;
            return ParamResult::Ok;
        case ParamType::Unknown:
            return ParamResult::Invalid;
    }
    // Only Hms and Ymd leave the switch by break, so both share this store of three bytes.
    if (!triple) {
        return ParamResult::Invalid;
    }
    value_ = ByteBuffer(static_cast<int32_t>(triple->size()), triple->data());
    has_value_ = true;
    return ParamResult::Ok;
}

ParamResult CuecpParam::SetText(std::string_view text) {
    if (IsNotAvailable(text)) {
        has_value_ = false;
        return ParamResult::Ok;
    }
    // Virtual call: a derived class that overrides SetFromText still gets the "n/a" handling
    // above.
    return SetFromText(text);
}

std::string CuecpParam::GetText(bool use_option_names) const {
    if (!has_value_) {
        return std::string(kNotAvailable);
    }
    if (use_option_names && type_ == ParamType::Byte) {
        // A value that matches no option falls through and is given as its number.
        if (std::optional<std::string> name = FindOptionName(GetByte())) {
            return *std::move(name);
        }
    }
    return FormatValue();
}

bool CuecpParam::SetOptions(std::string_view text) {
    // The old options go first, so a refused text also loses them, and new names are compared only
    // with each other. A value already stored is not checked against the new options.
    options_.Clear();
    if (text.empty()) {
        return false;
    }
    SimpleStringList pieces(kOptionSeparator, kListEscape);
    pieces.FromString(text);
    // "off=0,on=1" splits into two pieces, and each of them into a name and a number.
    for (int32_t i = 0; i < pieces.Count(); ++i) {
        SimpleStringList parts(kOptionAssign, kListEscape);
        parts.FromString(*pieces.GetItemText(i));
        const std::optional<uint32_t> value =
            parts.Count() == kOptionParts ? ParseNumber(*parts.GetItemText(1)) : std::nullopt;
        // The order matters: value is set only when the piece has exactly two parts, so AddOption
        // runs with a name present and a number up to 255. It still refuses a name used twice, as
        // in "on=1,ON=2", and a parameter that is not of type byte.
        if (!value || *value > kMaxOptionValue ||
            AddOption(*parts.GetItemText(0), static_cast<uint8_t>(*value)) == nullptr) {
            // Drops the options added from earlier pieces too, so that no partial list remains.
            options_.Clear();
            return false;
        }
    }
    return true;
}

}  // namespace CUECP
