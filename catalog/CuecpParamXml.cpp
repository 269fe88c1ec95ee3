// XML element of a parameter: attributes for name, type, limits, range and value, one child
// per option.
#include <string>

#include "catalog/CatalogText.h"
#include "catalog/CuecpParam.h"
#include "catalog/xml/TextCompare.h"

namespace CUECP {

namespace {

constexpr std::string_view kName = "name";
constexpr std::string_view kType = "type";
constexpr std::string_view kMinLength = "min_length";
constexpr std::string_view kMaxLength = "max_length";
constexpr std::string_view kLeadingLengthByte = "leading_length_byte";
constexpr std::string_view kMinRange = "min_range";
constexpr std::string_view kMaxRange = "max_range";
constexpr std::string_view kData = "data";
constexpr std::string_view kDefaultType = "binary";
constexpr std::string_view kDefaultMinRange = "1";
constexpr std::string_view kDefaultMaxRange = "0";

// A UECP message carries at most 255 bytes, so no value can be longer. A document that asks
// for a longer initial value is refused instead of having it allocated.
constexpr int32_t kMaxLoadedMinLength = 255;

bool HasLengthAttributes(ParamType type) {
    return type == ParamType::String || type == ParamType::Binary;
}

}  // namespace

std::unique_ptr<XmlNode> CuecpParam::ToXml() const {
    auto node = std::make_unique<XmlNode>(std::string(kXmlName), std::string());
    node->SetAttribute(kName, name_);
    node->SetAttribute(kType, GetTypeName());
    if (HasLengthAttributes(type_)) {
        node->SetAttributeInt(kMinLength, min_length_);
        node->SetAttributeInt(kMaxLength, max_length_);
        if (IsVariableLength()) {
            node->SetAttributeInt(kLeadingLengthByte, leading_length_byte_ ? 1 : 0);
        }
    }
    if (range_.IsValid()) {
        node->SetAttribute(kMinRange, std::to_string(range_.min));
        node->SetAttribute(kMaxRange, std::to_string(range_.max));
    }
    for (int32_t i = 0; i < options_.Count(); ++i) {
        node->AppendChild(options_.GetAt(i)->ToXml().release());
    }
    if (has_value_) {
        node->SetAttribute(kData, GetText(false));
    }
    return node;
}

bool CuecpParam::FromXml(const XmlNode* node) {
    if (node == nullptr || !xml::EqualsNoCase(node->GetName(), kXmlName)) {
        return false;
    }
    const ParamType type = GetParamTypeCode(node->GetAttribute(kType, kDefaultType));
    const int32_t min_length = node->GetAttributeInt(kMinLength, 0);
    if (HasLengthAttributes(type) && min_length > kMaxLoadedMinLength) {
        return false;
    }
    Init(node->GetAttribute(kName, name_), type, node->GetAttributeInt(kMaxLength, kNoLimit), min_length,
         node->GetAttributeInt(kLeadingLengthByte, 0) != 0);
    const std::optional<uint32_t> range_min = ParseNumber(node->GetAttribute(kMinRange, kDefaultMinRange));
    const std::optional<uint32_t> range_max = ParseNumber(node->GetAttribute(kMaxRange, kDefaultMaxRange));
    if (range_min && range_max) {
        range_ = ValueRange{*range_min, *range_max};
    }
    // Loaded options are taken as they stand: neither the type nor unique names are checked.
    for (int32_t i = 0; i < node->GetChildCount(); ++i) {
        auto option = std::make_unique<Option>();
        if (option->FromXml(node->GetChild(i))) {
            AddLoadedOption(std::move(option));
        }
    }
    if (node->HasAttribute(kData)) {
        SetText(node->GetAttribute(kData, ""));
    }
    return true;
}

}  // namespace CUECP
