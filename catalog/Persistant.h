#pragma once

#include <memory>
#include <string_view>

#include "catalog/xml/XmlNode.h"

namespace CUECP {

// A catalog object that stores itself as an XmlNode element and loads itself back.
class Persistant {
public:
    virtual ~Persistant() = default;

    // The element name of the class.
    virtual std::string_view GetXmlName() const = 0;
    virtual std::unique_ptr<XmlNode> ToXml() const = 0;
    // False for a missing node or one of another class (names compared without case).
    virtual bool FromXml(const XmlNode* node) = 0;
};

}  // namespace CUECP
