#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tinyxml2.h>

// How a tree holds the names and texts it loads: in the local code page (a character the
// locale's code set lacks becomes '?'), or as the document's UTF-8 whatever the locale is.
enum class XmlTextCoding { kLocal, kUtf8 };

// Tree whose children are found by name without regard to case (one child per name) and
// whose attributes are a map compared exactly. Names and texts are in the tree's coding,
// which its children share; attribute values stay as the document holds them.
class XmlTreeNode {
public:
    explicit XmlTreeNode(XmlTreeNode* parent = nullptr, XmlTextCoding coding = XmlTextCoding::kLocal)
        : parent_(parent), coding_(parent != nullptr ? parent->coding_ : coding) {}
    ~XmlTreeNode() { Clear(); }
    XmlTreeNode(const XmlTreeNode&) = delete;
    XmlTreeNode& operator=(const XmlTreeNode&) = delete;

    const std::string& GetName() const { return name_; }
    const std::string& GetText() const { return text_; }
    void SetName(std::string name) { name_ = std::move(name); }
    void SetText(std::string text) { text_ = std::move(text); }
    XmlTreeNode* GetParent() const { return parent_; }

    // Deletes every child and attribute; name and text stay.
    void Clear();

    // The child of that name (any case), created when missing; its text becomes text.
    XmlTreeNode* AddChild(std::string_view name, std::string_view text = {});
    XmlTreeNode* FindChild(std::string_view name) const;
    // In no defined order.
    std::vector<XmlTreeNode*> GetChildren() const;

    void SetAttribute(std::string_view name, std::string_view value);
    std::string GetAttribute(std::string_view name, std::string_view default_value) const;
    std::vector<std::string> GetAttributeNames() const;

    // Adds the element's content to this node without clearing it first: sibling elements
    // whose names differ only in case merge into one child.
    void LoadElement(const tinyxml2::XMLElement& element);
    // Clears the node and loads the text's first element. Turns the process-wide white-space
    // condensing off for good. A text that does not parse leaves the node cleared.
    void Parse(std::string_view text);
    // As Parse, without clearing first; a file that does not load leaves the node unchanged.
    void LoadFile(const std::string& path);
    // Takes other's text and attributes, and merges its children into the children of the
    // same names; what other lacks is kept.
    void MergeFrom(const XmlTreeNode& other);

private:
    std::string FromDocument(const char* text) const;

    std::string text_;
    std::map<std::string, std::unique_ptr<XmlTreeNode>> children_;  // keyed by upper-cased name
    std::map<std::string, std::string> attributes_;
    std::string name_ = "root";
    XmlTreeNode* parent_;  // not owned; null for a tree's root
    XmlTextCoding coding_;
};
