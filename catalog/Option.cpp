/*
 * Writes an option as an element with a name and a value attribute and reads it back. A wrong or
 * missing node is refused before any field changes.
 */
#include "catalog/Option.h"

#include "catalog/xml/TextCompare.h"

namespace CUECP {

namespace {
constexpr std::string_view kNameAttribute = "name";
constexpr std::string_view kValueAttribute = "value";
constexpr int32_t kByteMask = 0xFF;
}  // namespace

std::unique_ptr<XmlNode> Option::ToXml() const {
    auto node = std::make_unique<XmlNode>(std::string(kXmlName), std::string());
    node->SetAttribute(kNameAttribute, name_);
    node->SetAttributeInt(kValueAttribute, value_);
    return node;
}

bool Option::FromXml(const XmlNode* node) {
    if (node == nullptr || !xml::EqualsNoCase(node->GetName(), kXmlName)) {
        return false;
    }
    name_ = node->GetAttribute(kNameAttribute, "");
    // Only the low 8 bits are kept: 257 loads as 1, and -1 as 255. A missing value loads as 0.
    value_ = static_cast<uint8_t>(node->GetAttributeInt(kValueAttribute, 0) & kByteMask);
    return true;
}

}  // namespace CUECP
