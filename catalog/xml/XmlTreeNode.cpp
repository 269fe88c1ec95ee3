/*
 * Builds a tree in which a parent owns its children in a map keyed by upper-cased name, so an
 * element whose name is already present updates that child instead of adding a second one. Parse
 * and LoadFile hand a document's first element to LoadElement, which descends through AddChild;
 * MergeFrom walks another tree by the same route. Both loaders switch condensing off before they
 * create the document, because the mode is fixed at that point.
 */
#include "catalog/xml/XmlTreeNode.h"

#include "catalog/xml/CodePage.h"
#include "catalog/xml/TextCompare.h"
#include "catalog/xml/XmlDocumentMode.h"

void XmlTreeNode::Clear() {
    children_.clear();
    attributes_.clear();
}

XmlTreeNode* XmlTreeNode::AddChild(std::string_view name, std::string_view text) {
    // The map creates an empty slot for a new key. AddChild("Port") followed by AddChild("PORT",
    // "x") leaves one child, still named Port, with the text x.
    std::unique_ptr<XmlTreeNode>& slot = children_[xml::ToUpperAscii(name)];
    if (!slot) {
        // Passing this gives the child its parent link and, through the constructor, the tree's
        // coding.
        slot = std::make_unique<XmlTreeNode>(this);
        slot->name_ = std::string(name);
    }
    slot->text_ = std::string(text);
    return slot.get();
}

XmlTreeNode* XmlTreeNode::FindChild(std::string_view name) const {
    const auto it = children_.find(xml::ToUpperAscii(name));
    return it == children_.end() ? nullptr : it->second.get();
}

std::vector<XmlTreeNode*> XmlTreeNode::GetChildren() const {
    std::vector<XmlTreeNode*> children;
    children.reserve(children_.size());
    for (const auto& [key, child] : children_) {
        children.push_back(child.get());
    }
    return children;
}

void XmlTreeNode::SetAttribute(std::string_view name, std::string_view value) {
    attributes_[std::string(name)] = std::string(value);
}

std::string XmlTreeNode::GetAttribute(std::string_view name, std::string_view default_value) const {
    const auto it = attributes_.find(std::string(name));
    return it == attributes_.end() ? std::string(default_value) : it->second;
}

std::vector<std::string> XmlTreeNode::GetAttributeNames() const {
    std::vector<std::string> names;
    names.reserve(attributes_.size());
    for (const auto& [name, value] : attributes_) {
        names.push_back(name);
    }
    return names;
}

std::string XmlTreeNode::FromDocument(const char* text) const {
    if (text == nullptr) {
        return {};
    }
    return coding_ == XmlTextCoding::kUtf8 ? std::string(text) : xml::Utf8ToLocal(text);
}

void XmlTreeNode::LoadElement(const tinyxml2::XMLElement& element) {
    text_ = FromDocument(element.GetText());
    name_ = FromDocument(element.Name());
    for (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        SetAttribute(attribute->Name(), attribute->Value());
    }
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // The key comes from the converted name. LoadElement then sets the child's name and text
        // again, so among elements merged into one child the last one's spelling and text remain.
        AddChild(FromDocument(child->Name()))->LoadElement(*child);
    }
}

void XmlTreeNode::Parse(std::string_view text) {
    Clear();
    xml::SetCondenseWhiteSpace(false);
    tinyxml2::XMLDocument document(true, xml::CurrentWhitespaceMode());
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return;
    }
    if (const tinyxml2::XMLElement* root = document.FirstChildElement()) {
        LoadElement(*root);
    }
}

void XmlTreeNode::LoadFile(const std::string& path) {
    xml::SetCondenseWhiteSpace(false);
    tinyxml2::XMLDocument document(true, xml::CurrentWhitespaceMode());
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        return;
    }
    if (const tinyxml2::XMLElement* root = document.FirstChildElement()) {
        LoadElement(*root);
    }
}

void XmlTreeNode::MergeFrom(const XmlTreeNode& other) {
    // The text is replaced even when other's is empty; this node's own name is kept.
    text_ = other.text_;
    for (const auto& [name, value] : other.attributes_) {
        attributes_[name] = value;
    }
    for (const auto& [key, child] : other.children_) {
        AddChild(child->name_, child->text_)->MergeFrom(*child);
    }
}
