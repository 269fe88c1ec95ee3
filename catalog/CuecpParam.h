#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/OptionList.h"
#include "catalog/ParamType.h"
#include "catalog/Persistant.h"
#include "uecp/core/ByteBuffer.h"

namespace CUECP {

// One typed parameter of a device function, holding its value as the exact bytes that travel
// in a UECP message. Every store checks the value first and leaves the parameter unchanged
// when it refuses.
class CuecpParam : public Persistant {
public:
    static constexpr std::string_view kXmlName = "CUECP_Param";
    static constexpr int32_t kNoLimit = -1;  // max_length without limit

    CuecpParam(std::string name, ParamType type, int32_t max_length, int32_t min_length,
               bool leading_length_byte);
    ~CuecpParam() override;
    CuecpParam(const CuecpParam&) = delete;
    CuecpParam& operator=(const CuecpParam&) = delete;

    std::string_view GetXmlName() const override { return kXmlName; }
    std::unique_ptr<XmlNode> ToXml() const override;
    // Re-initialises the parameter from the node. A "data" text that is refused leaves it
    // without value and still answers true.
    bool FromXml(const XmlNode* node) override;

    // Fixed-size types take their own size as both limits and never have a length byte;
    // "string" and "binary" keep the limits and have a length byte only when they are
    // variable-length. An unknown code becomes Unknown. The value is resized (new bytes 0).
    virtual ParamType SetType(ParamType type, int32_t max_length, int32_t min_length,
                              bool leading_length_byte);
    virtual int32_t GetSize() const { return value_.Size(); }
    // Valid until the value changes; null for an empty value.
    virtual const uint8_t* GetData() const { return value_.Data(); }
    // The value as text, whether or not a value was stored.
    virtual std::string FormatValue() const;
    virtual ParamResult SetFromText(std::string_view text);

    // Clears the value flag, the options and the declared range, then sets the type.
    void Init(std::string name, ParamType type, int32_t max_length, int32_t min_length,
              bool leading_length_byte);

    // Ok or BadLength.
    ParamResult SetBytes(const uint8_t* bytes, int32_t length);
    // Each needs its own type (else Invalid) and clamps to the effective range. SetByte and
    // SetWord take the low 8 and 16 bits.
    ParamResult SetByte(uint32_t value);
    ParamResult SetWord(uint32_t value);
    ParamResult SetLong(uint32_t value);
    // address in network byte order (first octet in the lowest address byte).
    ParamResult SetIp(uint32_t address);

    // 0 unless the value has exactly 1 byte.
    uint8_t GetByte() const;
    // Big-endian; 0 unless the value has exactly 2 bytes.
    uint16_t GetWord() const;
    // 0 unless the value has exactly 4 bytes; the big-endian number for "long", the address
    // in network byte order (as SetIp takes it) for "ip".
    uint32_t GetLong() const;

    bool IsNumeric() const { return IsNumericType(type_); }
    bool IsVariableLength() const { return min_length_ != max_length_; }
    // A "string" may be shorter than its min_length.
    bool IsLengthAllowed(int32_t length) const;
    // Empty for non-numeric types; the options' span when there are options; else the type's
    // span narrowed by a valid declared range.
    ValueRange GetEffectiveRange() const;
    ParamResult CheckValue(uint32_t value) const;
    ParamResult CheckText(std::string_view text) const;

    // "n/a" (any case) only clears the value flag; the value bytes stay.
    ParamResult SetText(std::string_view text);
    // "n/a" without value; with use_option_names a byte value that is an option gives its name.
    std::string GetText(bool use_option_names) const;
    void ClearValue() { has_value_ = false; }
    bool HasValue() const { return has_value_; }
    const ByteBuffer& GetValue() const { return value_; }

    const std::string& GetName() const { return name_; }
    ParamType GetType() const { return type_; }
    std::string_view GetTypeName() const { return GetParamTypeName(type_); }
    int32_t GetMinLength() const { return min_length_; }
    int32_t GetMaxLength() const { return max_length_; }
    bool HasLeadingLengthByte() const { return leading_length_byte_; }
    // The declared range; kNoRange when none is declared.
    const ValueRange& GetRange() const { return range_; }
    void SetRange(const ValueRange& range) { range_ = range; }

    // Null when the parameter is no byte parameter or the name exists (any case).
    Option* AddOption(std::string_view name, uint8_t value);
    // Replaces the options with "name=value,..." ('/' escapes); on any bad piece, or an
    // empty text, no option is left and the answer is false.
    bool SetOptions(std::string_view text);
    std::optional<uint8_t> FindOptionValue(std::string_view name) const;
    std::optional<std::string> FindOptionName(uint8_t value) const;
    const OptionList& GetOptions() const { return options_; }

private:
    // Clamps to the effective range and stores big-endian in the type's size.
    ParamResult StoreNumber(ParamType required, uint32_t value);
    ParamResult StoreNumberText(std::string_view text);
    void AddLoadedOption(std::unique_ptr<Option> option) { options_.Add(option.release()); }

    std::string name_;
    ValueRange range_ = kNoRange;
    ParamType type_ = ParamType::Unknown;
    ByteBuffer value_;
    bool has_value_ = false;
    int32_t max_length_ = 0;
    int32_t min_length_ = 0;
    bool leading_length_byte_ = false;
    OptionList options_;
};

}  // namespace CUECP
