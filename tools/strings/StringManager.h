#pragma once

#include <string>
#include <string_view>

#include "catalog/xml/XmlTreeNode.h"

// Localized user texts addressed by group, key and language code, kept in a tree below
// "stringtable": group / key / language, whose text is the string with escapes. Names match
// without regard to case at every level. Lookups never fail: a missing text is answered
// with a name from the request. Texts are UTF-8 as the tables hold them, whatever the
// process locale is.
//
// Not locked: created, loaded and read on the user-interface thread.
class StringManager {
public:
    static constexpr std::string_view kStringTable = "stringtable";
    static constexpr std::string_view kDefaultGroup = "default";

    // The one instance of the process, created on first use. The first use requires
    // COrvikTools::Initialize: without it the calling thread ends after a message.
    static StringManager& GetInstance();

    // Same start as the instance (system language, only the empty "default" group). Separate
    // managers serve tests and tools; the texts of the process live in GetInstance().
    StringManager();
    virtual ~StringManager() = default;
    StringManager(const StringManager&) = delete;
    StringManager& operator=(const StringManager&) = delete;

    // An empty code changes nothing and returns false.
    bool SetLanguage(std::string_view code);
    const std::string& GetLanguage() const { return language_; }

    // Empty group: "default"; empty language: the current one. No group: the group as given;
    // no key or no text in that language: the key.
    std::string GetString(std::string_view key, std::string_view group = {},
                          std::string_view language = {}) const;

    // Replaces the table by the file's "stringtable". Throws FileError (kFileNotFound) when
    // the file is missing, is not XML or has no "stringtable"; the table is then unchanged.
    // Returns true otherwise. Callers catch FileError themselves.
    bool LoadFromFile(const std::string& path);
    // Merges the "stringtable" of a compiled-in table into this one: existing keys get the
    // new texts, nothing is removed. False when there is no such table or it has no
    // "stringtable".
    bool AddFromResource(std::string_view name);
    // Replaces the whole tree by the compiled-in document; true whenever the table exists,
    // whether or not it holds a "stringtable".
    bool LoadFromResource(std::string_view name);

    // The executable's path with ".xml" in place of its extension; empty when the path is
    // not available.
    static std::string GetDefaultFilePath();
    // The ".xml" rule alone: everything from the last "." of the file name is replaced; a
    // file name without "." gets ".xml" appended.
    static std::string DefaultFilePathFor(std::string_view executable_path);

    // Only "stringtable" with an empty "default" group remains.
    void Reset();
    // Added when missing.
    XmlTreeNode* GetStringTable();
    XmlTreeNode* GetGroup(std::string_view name);

private:
    std::string language_;
    XmlTreeNode table_{nullptr, XmlTextCoding::kUtf8};
};

// Forward to StringManager::GetInstance().
bool SetLanguage(std::string_view code);
std::string GetLanguage();
// The language texts are shown in: the string manager's once the program has set the library
// up (COrvikTools::Initialize), else the one the manager would start with, the system's.
std::string TextLanguage();
