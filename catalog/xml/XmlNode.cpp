/*
 * Loads, edits, copies and prints an element tree whose nodes own their children through the base
 * list. Reading runs from a tinyxml2 document through LoadFirstElement into the recursive
 * LoadElement, which converts UTF-8 to the local code set; writing runs back through BuildDocument
 * and SaveElement, and ToText yields the bytes that SaveFile stores. LoadFile and Parse reset the
 * node before they read, so a failed load leaves an empty "root". Each document takes its
 * white-space mode from the process-wide switch when it is created.
 */
#include "catalog/xml/XmlNode.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "catalog/xml/CodePage.h"
#include "catalog/xml/TextCompare.h"
#include "catalog/xml/XmlDocumentMode.h"

namespace {

constexpr const char* kRootName = "root";
constexpr const char* kDeclaration = "xml version=\"1.0\" encoding=\"utf-8\"";

// Moves every element of from to the end of to, keeping their order.
template <typename T, int N>
void MoveItems(ObjectList<T, N>& from, ObjectList<T, N>& to) {
    // The items are taken from the end and added in reverse: a list a, b, c is collected as c, b,
    // a and arrives as a, b, c. The loop ends because Get with true takes the item out, which
    // lowers Count.
    std::vector<T*> items;
    while (from.Count() > 0) {
        items.push_back(from.Get(from.Count() - 1, true));
    }
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        to.Add(*it);
    }
}

// tinyxml2 prints control characters as they are, but a reader turns a raw carriage return
// (and CR LF) into a line feed, and XML allows no other raw control character than tab and
// line feed. Between elements the printer writes only line feeds and blanks, so any other
// control byte of its output stands in a name, value or text; there it becomes a character
// reference, which reads back as the same byte. For CR that is well-formed XML; the rest of
// C0 has no well-formed form in XML 1.0 at all, and a reference at least keeps the file text.
std::string ReferenceControlCharacters(std::string_view printed) {
    constexpr unsigned char kFirstPrintable = 0x20;
    std::string out;
    out.reserve(printed.size());
    for (const char c : printed) {
        // Without the cast a platform with signed char would see the bytes of a UTF-8 sequence as
        // negative, hence below 0x20, and turn them into references.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= kFirstPrintable || c == '\t' || c == '\n') {
            out += c;
            continue;
        }
        // Seven bytes hold the longest reference and its terminating zero, since a byte below 0x20
        // has at most two hex digits; a carriage return gives "&#xD;".
        std::array<char, sizeof("&#x1F;")> reference{};
        std::snprintf(reference.data(), reference.size(), "&#x%X;", byte);
        out += reference.data();
    }
    return out;
}

bool ParseDecimalInt32(std::string_view text, int32_t& value) {
    text = xml::TrimWhiteSpace(text);
    // std::from_chars takes a minus sign but no plus, so one plus is removed here: "+5" reads as
    // 5, while "+-5" keeps its plus and is refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // All of the text must be used up, so "12a" fails, as does a number beyond 32 bits or an empty
    // text.
    return error == std::errc() && stop == end && !text.empty();
}

}  // namespace

XmlNode::XmlNode() : name_(kRootName) {}

XmlNode::XmlNode(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}

XmlNode::~XmlNode() = default;

// Name and text stay as they are; a caller that replaces the whole node sets them itself.
void XmlNode::DeleteContent() {
    Clear();
    attributes_.Clear();
}

void XmlNode::Reset() {
    DeleteContent();
    name_ = kRootName;
    text_.clear();
}

int32_t XmlNode::FindAttribute(std::string_view name) const {
    for (int32_t i = 0; i < attributes_.Count(); ++i) {
        if (xml::EqualsNoCase(attributes_.GetAt(i)->GetName(), name)) {
            return i;
        }
    }
    return -1;
}

std::string XmlNode::GetAttribute(std::string_view name, std::string_view default_value) const {
    const int32_t index = FindAttribute(name);
    return index < 0 ? std::string(default_value) : attributes_.GetAt(index)->GetValue();
}

int32_t XmlNode::GetAttributeInt(std::string_view name, int32_t default_value) const {
    const int32_t index = FindAttribute(name);
    int32_t value = 0;
    if (index < 0 || !ParseDecimalInt32(attributes_.GetAt(index)->GetValue(), value)) {
        return default_value;
    }
    return value;
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value) {
    const int32_t index = FindAttribute(name);
    if (index >= 0) {
        attributes_.GetAt(index)->SetValue(std::string(value));
    } else {
        // The lookup before this line is what keeps attribute names unique without regard to case.
        attributes_.Add(new XmlAttribute(std::string(name), std::string(value)));
    }
}

void XmlNode::SetAttributeInt(std::string_view name, int32_t value) {
    SetAttribute(name, std::to_string(value));
}

int32_t XmlNode::FindChildIndex(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (xml::EqualsNoCase(GetAt(i)->GetName(), name)) {
            return i;
        }
    }
    return -1;
}

const XmlNode* XmlNode::FindChild(std::string_view name) const {
    // A missing name gives index -1, for which GetAt returns null.
    return GetAt(FindChildIndex(name));
}

XmlNode* XmlNode::FindChild(std::string_view name, MissingChild missing) {
    const int32_t index = FindChildIndex(name);
    if (index >= 0) {
        return GetAt(index);
    }
    return missing == MissingChild::kCreate ? AddChild(std::string(name), std::string()) : nullptr;
}

XmlNode* XmlNode::AddChild(std::string name, std::string text) {
    auto* child = new XmlNode(std::move(name), std::move(text));
    Add(child);
    return child;
}

void XmlNode::AppendChild(XmlNode* node) {
    if (node != nullptr) {
        Add(node);
    }
}

void XmlNode::LoadElement(const tinyxml2::XMLElement& element) {
    DeleteContent();
    // GetText is null when the content does not begin with text: <a><b/>x</a> loads with an empty
    // text.
    const char* text = element.GetText();
    text_ = text != nullptr ? xml::Utf8ToLocal(text) : std::string();
    name_ = xml::Utf8ToLocal(element.Name());
    for (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        // Going through SetAttribute merges names that differ only in case: Id="1" ID="2" becomes
        // one attribute Id with the value 2.
        SetAttribute(xml::Utf8ToLocal(attribute->Name()), xml::Utf8ToLocal(attribute->Value()));
    }
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // The child starts without name and text because its own LoadElement fills in both.
        AddChild(std::string(), std::string())->LoadElement(*child);
    }
}

void XmlNode::SaveElement(tinyxml2::XMLElement& element) const {
    element.SetName(xml::LocalToUtf8(name_).c_str());
    // The text goes in before the child elements, since GetText looks for it at the start of the
    // content on the next load.
    element.InsertNewText(xml::LocalToUtf8(text_).c_str());
    for (int32_t i = 0; i < attributes_.Count(); ++i) {
        const XmlAttribute& attribute = *attributes_.GetAt(i);
        element.SetAttribute(xml::LocalToUtf8(attribute.GetName()).c_str(),
                             xml::LocalToUtf8(attribute.GetValue()).c_str());
    }
    for (int32_t i = 0; i < Count(); ++i) {
        // The empty name is a placeholder; the child's SaveElement sets the real one first.
        GetAt(i)->SaveElement(*element.InsertNewChildElement(""));
    }
}

bool XmlNode::LoadFirstElement(const tinyxml2::XMLDocument& document) {
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr) {
        return false;
    }
    LoadElement(*root);
    return true;
}

bool XmlNode::LoadFile(const std::string& path) {
    Reset();
    tinyxml2::XMLDocument document(true, xml::CurrentWhitespaceMode());
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    LoadFirstElement(document);
    return true;
}

bool XmlNode::Parse(std::string_view text) {
    Reset();
    tinyxml2::XMLDocument document(true, xml::CurrentWhitespaceMode());
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    return LoadFirstElement(document);
}

void XmlNode::BuildDocument(tinyxml2::XMLDocument& document) const {
    // The declaration must be inserted first, as XML allows it only at the start of a document.
    // The document owns both nodes, so nothing is freed here.
    document.InsertEndChild(document.NewDeclaration(kDeclaration));
    tinyxml2::XMLElement* root = document.NewElement("");
    document.InsertEndChild(root);
    SaveElement(*root);
}

bool XmlNode::SaveFile(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const std::string text = ToText();
    std::fwrite(text.data(), 1, text.size(), file);
    // A full disk shows only in the stream's error flag or at closing.
    const bool written = std::ferror(file) == 0;
    // fclose stands on the left of the condition so that the stream is closed even after a write
    // error.
    return std::fclose(file) == 0 && written;
}

std::string XmlNode::ToText() const {
    tinyxml2::XMLDocument document(true, xml::CurrentWhitespaceMode());
    BuildDocument(document);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating zero, which must not get into the text.
    return ReferenceControlCharacters(
        std::string_view(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
}

void XmlNode::CopyContentFrom(const XmlNode& source) {
    name_ = source.name_;
    text_ = source.text_;
    for (int32_t i = 0; i < source.attributes_.Count(); ++i) {
        const XmlAttribute& attribute = *source.attributes_.GetAt(i);
        // Added without a lookup: the source's names are already unique and this node starts
        // without attributes.
        attributes_.Add(new XmlAttribute(attribute.GetName(), attribute.GetValue()));
    }
    for (int32_t i = 0; i < source.Count(); ++i) {
        AddChild(std::string(), std::string())->CopyContentFrom(*source.GetAt(i));
    }
}

void XmlNode::CopyTreeFrom(const XmlNode* other) {
    if (other == nullptr) {
        DeleteContent();
        name_.clear();
        text_.clear();
        return;
    }
    // Copied aside first: other may be this node or lie inside it.
    XmlNode copy;
    copy.CopyContentFrom(*other);
    DeleteContent();
    name_ = std::move(copy.name_);
    text_ = std::move(copy.text_);
    // Attributes and children change owner as pointers and are not copied a second time. Pointers
    // held to this node's former children are invalid by now.
    MoveItems(copy.attributes_, attributes_);
    MoveItems<XmlNode, 8>(copy, *this);
}
