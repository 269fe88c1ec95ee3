/*
 * Pairs a display name with the byte that stands for it, and stores both through the Persistant
 * interface. A default-made option is empty until FromXml fills it; there are no setters.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/Persistant.h"

namespace CUECP {

// One named choice of a byte parameter.
class Option : public Persistant {
public:
    // Written by ToXml and required by FromXml, so changing it makes stored options unreadable.
    static constexpr std::string_view kXmlName = "CUECP_Option";

    Option() = default;
    Option(std::string name, uint8_t value) : name_(std::move(name)), value_(value) {}

    const std::string& GetName() const { return name_; }
    uint8_t GetValue() const { return value_; }

    std::string_view GetXmlName() const override { return kXmlName; }
    std::unique_ptr<XmlNode> ToXml() const override;
    bool FromXml(const XmlNode* node) override;

private:
    std::string name_;
    uint8_t value_ = 0;
};

}  // namespace CUECP
