#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tinyxml2.h>

#include "catalog/xml/XmlAttribute.h"
#include "tools/ObjectList.h"

// What FindChild does when no child has the name.
enum class MissingChild { kNone, kCreate };

// Ordered element tree. The base list holds the children (owned, in insertion order).
// Attribute names are unique without regard to case. Texts are in the local code page and
// converted to and from UTF-8 only when a tinyxml2 document is read or written.
class XmlNode : public ObjectList<XmlNode, 8> {
public:
    XmlNode();  // named "root", empty text
    XmlNode(std::string name, std::string text);
    ~XmlNode() override;

    const std::string& GetName() const { return name_; }
    const std::string& GetText() const { return text_; }
    void SetName(std::string name) { name_ = std::move(name); }
    void SetText(std::string text) { text_ = std::move(text); }

    // Deletes children and attributes; name "root", empty text.
    void Reset();

    // Index of the first attribute whose name matches without regard to case, or -1.
    int32_t FindAttribute(std::string_view name) const;
    bool HasAttribute(std::string_view name) const { return FindAttribute(name) >= 0; }
    std::string GetAttribute(std::string_view name, std::string_view default_value) const;
    // The default also for a value that is not a signed 32-bit decimal number (white space
    // around the number and a leading '+' are accepted).
    int32_t GetAttributeInt(std::string_view name, int32_t default_value) const;
    // An existing attribute keeps the spelling of its name.
    void SetAttribute(std::string_view name, std::string_view value);
    void SetAttributeInt(std::string_view name, int32_t value);
    int32_t GetAttributeCount() const { return attributes_.Count(); }
    // Null outside 0..count-1.
    const XmlAttribute* GetAttributeAt(int32_t index) const { return attributes_.GetAt(index); }

    int32_t GetChildCount() const { return Count(); }
    // Null outside 0..count-1.
    XmlNode* GetChild(int32_t index) const { return GetAt(index); }
    // The first child of that name (any case); when there is none, a new child with that name
    // and empty text (kCreate) or null (kNone).
    XmlNode* FindChild(std::string_view name, MissingChild missing);
    const XmlNode* FindChild(std::string_view name) const;
    XmlNode* AddChild(std::string name, std::string text);
    // Takes ownership; null is ignored.
    void AppendChild(XmlNode* node);

    // Replaces children and attributes with the element's; only elements, attributes and the
    // first text child are kept.
    void LoadElement(const tinyxml2::XMLElement& element);
    // Fills the element; it always gets a text child, so it prints with a closing tag.
    void SaveElement(tinyxml2::XMLElement& element) const;

    // True also for a document without element (the node is then an empty "root").
    bool LoadFile(const std::string& path);
    // True only when the text holds an element.
    bool Parse(std::string_view text);
    // The document as tinyxml2 prints it, with the control characters of names, values and
    // texts (but tab and line feed) as character references, so a carriage return reads back.
    std::string ToText() const;
    // Writes ToText to the file.
    bool SaveFile(const std::string& path) const;

    // Makes this node a deep copy of other; null leaves an empty node without name.
    void CopyTreeFrom(const XmlNode* other);

private:
    void DeleteContent();
    int32_t FindChildIndex(std::string_view name) const;
    // Fills this empty node with a deep copy of source.
    void CopyContentFrom(const XmlNode& source);
    // Declaration "1.0"/"utf-8" followed by this node's element.
    void BuildDocument(tinyxml2::XMLDocument& document) const;
    // Loads the document's first element; false when it has none.
    bool LoadFirstElement(const tinyxml2::XMLDocument& document);

    ObjectList<XmlAttribute, 8> attributes_;
    std::string name_;
    std::string text_;
};
