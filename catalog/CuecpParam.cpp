/*
 * Sets up a parameter's type and limits, converts numbers to and from big-endian bytes, and keeps
 * the named options of a byte parameter. Init clears the old state and has SetType fix the limits
 * that the later length checks read. The typed setters meet in StoreNumber, which clamps to the
 * effective range and hands the bytes to SetBytes, where the value is replaced and has_value_
 * raised. The number getters go by the size of value_ and do not look at has_value_. Where options
 * exist, they take the place of the declared range.
 */
#include "catalog/CuecpParam.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <limits>

#include "catalog/xml/TextCompare.h"

namespace CUECP {

namespace {

constexpr uint32_t kByteMask = 0xFF;
constexpr uint32_t kWordMask = 0xFFFF;
constexpr int kBitsPerByte = 8;

// Long and Ip take the default branch, as both fill four bytes.
uint32_t TypeSpanMax(ParamType type) {
    switch (type) {
        case ParamType::Byte:
            return std::numeric_limits<uint8_t>::max();
        case ParamType::Word:
            return std::numeric_limits<uint16_t>::max();
        default:
            return std::numeric_limits<uint32_t>::max();
    }
}

}  // namespace

CuecpParam::CuecpParam(std::string name, ParamType type, int32_t max_length, int32_t min_length,
                       bool leading_length_byte) {
    // SetType is virtual, but during construction the call inside Init reaches
    // CuecpParam::SetType, not an override in a derived class.
    Init(std::move(name), type, max_length, min_length, leading_length_byte);
}

CuecpParam::~CuecpParam() = default;

void CuecpParam::Init(std::string name, ParamType type, int32_t max_length, int32_t min_length,
                      bool leading_length_byte) {
    // SetType leaves the flag, the options and the range alone, so they must be cleared here or
    // they would outlive the old type.
    has_value_ = false;
    options_.Clear();
    name_ = std::move(name);
    range_ = kNoRange;
    SetType(type, max_length, min_length, leading_length_byte);
}

ParamType CuecpParam::SetType(ParamType type, int32_t max_length, int32_t min_length,
                              bool leading_length_byte) {
    leading_length_byte_ = false;
    if (!IsKnownParamType(type)) {
        type = ParamType::Unknown;
    }
    // A negative size marks a type without fixed size; its limits then come from the caller.
    const int32_t fixed_size = GetFixedSize(type);
    if (fixed_size >= 0) {
        min_length_ = fixed_size;
        max_length_ = fixed_size;
        value_.Resize(fixed_size);
    } else {
        min_length_ = min_length;
        max_length_ = max_length;
        value_.Resize(std::max(min_length, 0));
        // IsVariableLength reads both limits, so they must be stored before this line. Limits 2
        // and 10 keep a requested length byte, 4 and 4 drop it.
        leading_length_byte_ = leading_length_byte && IsVariableLength();
    }
    type_ = type;
    return type_;
}

bool CuecpParam::IsLengthAllowed(int32_t length) const {
    return (max_length_ == kNoLimit || length <= max_length_) &&
           (length >= min_length_ || type_ == ParamType::String);
}

ValueRange CuecpParam::GetEffectiveRange() const {
    if (!IsNumeric()) {
        return kNoRange;
    }
    if (options_.Count() > 0) {
        // Starts inverted so that the first option sets both ends; options 3 and 7 give 3..7.
        ValueRange span{std::numeric_limits<uint32_t>::max(), 0};
        for (int32_t i = 0; i < options_.Count(); ++i) {
            const uint32_t value = options_.GetAt(i)->GetValue();
            span.min = std::min(span.min, value);
            span.max = std::max(span.max, value);
        }
        return span;
    }
    // A declared range can only narrow the type's span: 10..300 on a byte parameter gives 10..255.
    ValueRange span{0, TypeSpanMax(type_)};
    if (range_.IsValid()) {
        span.min = std::max(span.min, range_.min);
        span.max = std::min(span.max, range_.max);
    }
    return span;
}

ParamResult CuecpParam::CheckValue(uint32_t value) const {
    if (!IsNumeric()) {
        return ParamResult::Invalid;
    }
    // Options are matched exactly, not by their span: with options 3 and 7, the value 5 is
    // NotAllowed.
    if (options_.Count() > 0) {
        for (int32_t i = 0; i < options_.Count(); ++i) {
            if (options_.GetAt(i)->GetValue() == value) {
                return ParamResult::Ok;
            }
        }
        return ParamResult::NotAllowed;
    }
    const ValueRange range = GetEffectiveRange();
    return !range.IsValid() || range.Contains(value) ? ParamResult::Ok : ParamResult::NotAllowed;
}

ParamResult CuecpParam::SetBytes(const uint8_t* bytes, int32_t length) {
    // The sign test is needed because IsLengthAllowed ignores the lower limit for a string and
    // would let a negative length through.
    if (length < 0 || !IsLengthAllowed(length)) {
        return ParamResult::BadLength;
    }
    value_ = ByteBuffer(length, bytes);
    has_value_ = true;
    return ParamResult::Ok;
}

ParamResult CuecpParam::StoreNumber(ParamType required, uint32_t value) {
    if (type_ != required) {
        return ParamResult::Invalid;
    }
    const ValueRange range = GetEffectiveRange();
    value = std::max(value, range.min);
    value = std::min(value, range.max);
    const int32_t size = GetFixedSize(type_);
    std::array<uint8_t, sizeof(uint32_t)> bytes{};
    for (int32_t i = 0; i < size; ++i) {
        // Most significant byte first: the word 0x1234 has size 2, so i = 0 shifts by 8 and stores
        // 0x12, and i = 1 stores 0x34.
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (kBitsPerByte * (size - 1 - i)));
    }
    return SetBytes(bytes.data(), size);
}

ParamResult CuecpParam::SetByte(uint32_t value) {
    // The mask comes before the clamp, so 300 becomes 44 and is not held at 255.
    return StoreNumber(ParamType::Byte, value & kByteMask);
}

ParamResult CuecpParam::SetWord(uint32_t value) {
    return StoreNumber(ParamType::Word, value & kWordMask);
}

ParamResult CuecpParam::SetLong(uint32_t value) {
    return StoreNumber(ParamType::Long, value);
}

// Ranges compare the address with its first octet most significant.
ParamResult CuecpParam::SetIp(uint32_t address) {
    return StoreNumber(ParamType::Ip, ntohl(address));
}

uint8_t CuecpParam::GetByte() const {
    return value_.Size() == 1 ? value_.Data()[0] : 0;
}

uint16_t CuecpParam::GetWord() const {
    if (value_.Size() != 2) {
        return 0;
    }
    return static_cast<uint16_t>((value_.Data()[0] << kBitsPerByte) | value_.Data()[1]);
}

uint32_t CuecpParam::GetLong() const {
    if (value_.Size() != static_cast<int32_t>(sizeof(uint32_t))) {
        return 0;
    }
    uint32_t number = 0;
    for (size_t i = 0; i < sizeof(number); ++i) {
        number = (number << kBitsPerByte) | value_.Data()[i];
    }
    return type_ == ParamType::Ip ? htonl(number) : number;
}

Option* CuecpParam::AddOption(std::string_view name, uint8_t value) {
    // The lookup is tested for presence, not for its number, so an existing option of value 0 also
    // counts as a duplicate name.
    if (type_ != ParamType::Byte || FindOptionValue(name)) {
        return nullptr;
    }
    auto* option = new Option(std::string(name), value);
    options_.Add(option);
    return option;
}

std::optional<uint8_t> CuecpParam::FindOptionValue(std::string_view name) const {
    for (int32_t i = 0; i < options_.Count(); ++i) {
        if (xml::EqualsNoCase(options_.GetAt(i)->GetName(), name)) {
            return options_.GetAt(i)->GetValue();
        }
    }
    return std::nullopt;
}

std::optional<std::string> CuecpParam::FindOptionName(uint8_t value) const {
    for (int32_t i = 0; i < options_.Count(); ++i) {
        // Only names are unique. When two options share a value, the first in the list gives the
        // name.
        if (options_.GetAt(i)->GetValue() == value) {
            return options_.GetAt(i)->GetName();
        }
    }
    return std::nullopt;
}

}  // namespace CUECP
