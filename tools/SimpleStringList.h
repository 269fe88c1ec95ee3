#pragma once

#include <string>
#include <string_view>

#include "tools/ObjectList.h"

// List of texts that splits a line at a separator (an escape character protects separators
// and itself) and stores itself in a text file, one item per line.
class SimpleStringList : public ObjectList<std::string, 32> {
public:
    SimpleStringList(char separator, char escape) : separator_(separator), escape_(escape) {}

    char Separator() const { return separator_; }
    char Escape() const { return escape_; }

    // Replaces the items with those of the line; an empty line gives one empty item.
    void FromString(std::string_view line);
    std::string ToString() const;

    bool SaveToFile(const std::string& path) const;
    // Appends the file's items to the list.
    bool LoadFromFile(const std::string& path);

    int32_t IndexOf(std::string_view text, bool ignore_case) const;
    // Null when the index is not below the count.
    const std::string* GetItemText(int32_t index) const { return GetAt(index); }

    void AddText(std::string text) { Add(new std::string(std::move(text))); }

private:
    std::string EscapeItem(std::string_view item) const;
    std::string UnescapeItem(std::string_view item) const;
    // Position of the next unescaped separator at or after start, or npos.
    size_t FindSeparator(std::string_view line, size_t start) const;

    const char separator_;
    const char escape_;
};
