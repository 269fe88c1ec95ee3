#pragma once

#include <string>
#include <utility>

// One attribute of an XmlNode: name and value, in the local code page.
class XmlAttribute {
public:
    XmlAttribute(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}

    const std::string& GetName() const { return name_; }
    const std::string& GetValue() const { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }

private:
    std::string name_;
    std::string value_;
};
