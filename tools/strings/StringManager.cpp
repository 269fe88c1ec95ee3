/*
 * Looks up localized texts in a tree of groups, keys and languages, and fills that tree from files
 * or compiled-in tables. The tree keeps escapes as written; GetString resolves them on each read.
 * LoadFromFile and AddFromResource parse into a separate tree and touch the live one only once a
 * "stringtable" was found, whereas LoadFromResource parses straight into it.
 * COrvikTools::Initialize must have succeeded before a manager is created.
 */
#include "tools/strings/StringManager.h"

#include "platform/ProgramPath.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/FileError.h"
#include "tools/strings/StringResources.h"
#include "tools/strings/SystemLanguage.h"

namespace {

constexpr char kEscape = '\\';
constexpr char kPathSeparator = '/';
constexpr std::string_view kTableExtension = ".xml";

// Left to right, without looking again at what was put in.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // With an empty replacement the position stays, but text before it is not searched again:
        // removing \0 from \\00 leaves \0.
        at += to.size();
    }
}

// Each escape is replaced in the whole text before the next one, in the order \r, \n, \t, \0;
// a backslash before any other character stays.
std::string Unescape(std::string text) {
    if (text.find(kEscape) == std::string::npos) {
        return text;
    }
    ReplaceAll(text, "\\r", "\r");
    ReplaceAll(text, "\\n", "\n");
    ReplaceAll(text, "\\t", "\t");
    // The two characters are dropped, so no NUL character gets into the text.
    ReplaceAll(text, "\\0", "");
    return text;
}

}  // namespace

StringManager& StringManager::GetInstance() {
    static StringManager instance;
    return instance;
}

StringManager::StringManager() {
    Reset();
    if (!COrvikTools::IsInitialized()) {
        COrvikTools::StopThread("You have to call COrvikTools::Initialize() first!");
    }
    language_ = SystemLanguage();
}

bool StringManager::SetLanguage(std::string_view code) {
    if (code.empty()) {
        return false;
    }
    language_ = std::string(code);
    return true;
}

std::string StringManager::GetString(std::string_view key, std::string_view group,
                                     std::string_view language) const {
    const XmlTreeNode* table = table_.FindChild(kStringTable);
    const XmlTreeNode* group_node =
        table != nullptr ? table->FindChild(group.empty() ? kDefaultGroup : group) : nullptr;
    if (group_node == nullptr) {
        // Returns the argument, not the name searched for: with an empty group and no "default"
        // node the answer is empty.
        return std::string(group);
    }
    const XmlTreeNode* key_node = group_node->FindChild(key);
    if (key_node == nullptr) {
        return std::string(key);
    }
    // There is no fallback to another language; a key without this one is answered with the key.
    const XmlTreeNode* text_node = key_node->FindChild(language.empty() ? language_ : language);
    if (text_node == nullptr) {
        return std::string(key);
    }
    return Unescape(text_node->GetText());
}

bool StringManager::LoadFromFile(const std::string& path) {
    XmlTreeNode loaded(nullptr, XmlTextCoding::kUtf8);
    loaded.LoadFile(path);
    const XmlTreeNode* table = loaded.FindChild(kStringTable);
    // The result of loading is judged by the tree alone, so a missing file and a document without
    // the table end in the same exception.
    if (table == nullptr) {
        throw FileError(FileError::Cause::kFileNotFound, path);
    }
    // Clearing first drops the old texts and also leaves a "default" group when the file has none.
    Reset();
    GetStringTable()->MergeFrom(*table);
    return true;
}

bool StringManager::AddFromResource(std::string_view name) {
    const std::optional<std::string_view> bytes = FindStringResource(name);
    if (!bytes) {
        return false;
    }
    XmlTreeNode parsed(nullptr, XmlTextCoding::kUtf8);
    parsed.Parse(*bytes);
    const XmlTreeNode* table = parsed.FindChild(kStringTable);
    if (table == nullptr) {
        return false;
    }
    GetStringTable()->MergeFrom(*table);
    return true;
}

bool StringManager::LoadFromResource(std::string_view name) {
    const std::optional<std::string_view> bytes = FindStringResource(name);
    if (!bytes) {
        return false;
    }
    table_.Parse(*bytes);
    return true;
}

std::string StringManager::GetDefaultFilePath() {
    const std::string executable = platform::ProgramPath();
    return executable.empty() ? std::string() : DefaultFilePathFor(executable);
}

std::string StringManager::DefaultFilePathFor(std::string_view executable_path) {
    const size_t name_start = executable_path.rfind(kPathSeparator);
    const size_t dot = executable_path.rfind('.');
    // A dot counts only after the last separator: "/opt/app.d/tool" becomes "/opt/app.d/tool.xml",
    // and "/opt/tool.bin" becomes "/opt/tool.xml".
    const bool dot_in_name =
        dot != std::string_view::npos && (name_start == std::string_view::npos || dot > name_start);
    std::string path(executable_path.substr(0, dot_in_name ? dot : executable_path.size()));
    path += kTableExtension;
    return path;
}

void StringManager::Reset() {
    table_.Clear();
    table_.AddChild(kStringTable)->AddChild(kDefaultGroup);
}

XmlTreeNode* StringManager::GetStringTable() {
    // The node can be absent after LoadFromResource has read a document without one.
    XmlTreeNode* table = table_.FindChild(kStringTable);
    return table != nullptr ? table : table_.AddChild(kStringTable);
}

XmlTreeNode* StringManager::GetGroup(std::string_view name) {
    // Unlike the table itself, a missing group is not added, so the result can be null.
    return GetStringTable()->FindChild(name);
}

bool SetLanguage(std::string_view code) {
    return StringManager::GetInstance().SetLanguage(code);
}

std::string GetLanguage() {
    return StringManager::GetInstance().GetLanguage();
}

std::string TextLanguage() {
    // The check comes first because creating the instance without initialisation would end the
    // calling thread.
    return COrvikTools::IsInitialized() ? GetLanguage() : SystemLanguage();
}
