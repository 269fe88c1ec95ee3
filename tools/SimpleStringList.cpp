/*
 * Converts a list of texts to and from a single line split at a separator, and a file with one
 * item per line. Each form has its own escaping, applied on writing and undone on reading, so that
 * a separator or line break inside an item is not taken for its end. FromString replaces the
 * items, while LoadFromFile adds to those present.
 */
#include "tools/SimpleStringList.h"

#include <cctype>
#include <fstream>

namespace {

// Replaces every occurrence of from by to, scanning left to right and resuming after the
// inserted text.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The text searched for must not be empty, since that is found at every position; the callers
    // here pass one or two characters.
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string EncodeFileLine(const std::string& item) {
    // Backslashes go first; done later, this step would also double those added for CR and LF.
    std::string line = ReplaceAll(item, "\\", "\\\\");
    line = ReplaceAll(std::move(line), "\r", "\\r");
    return ReplaceAll(std::move(line), "\n", "\\n");
}

std::string DecodeFileLine(const std::string& line) {
    std::string item;
    item.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        // A single pass keeps pairs apart: two backslashes and an n give one backslash and an n,
        // not a line feed. Unknown pairs and a final lone backslash stay unchanged.
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[i + 1];
            if (next == '\\' || next == 'r' || next == 'n') {
                item.push_back(next == '\\' ? '\\' : (next == 'r' ? '\r' : '\n'));
                ++i;
                continue;
            }
        }
        item.push_back(line[i]);
    }
    return item;
}

}  // namespace

size_t SimpleStringList::FindSeparator(std::string_view line, size_t start) const {
    bool previous_is_escape = false;
    for (size_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (c == separator_ && !previous_is_escape) {
            return i;
        }
        // A doubled escape character is consumed and protects nothing after it.
        previous_is_escape = (c == escape_) && !previous_is_escape;
    }
    return std::string_view::npos;
}

std::string SimpleStringList::EscapeItem(std::string_view item) const {
    const std::string escape(1, escape_);
    const std::string separator(1, separator_);
    std::string escaped = ReplaceAll(std::string(item), escape, escape + escape);
    return ReplaceAll(std::move(escaped), separator, escape + separator);
}

std::string SimpleStringList::UnescapeItem(std::string_view item) const {
    const std::string escape(1, escape_);
    const std::string separator(1, separator_);
    // A separator inside an item follows an odd number of escapes, the last of which protects it:
    // \\\; becomes \\; here and \; in the next step.
    std::string text = ReplaceAll(std::string(item), escape + separator, separator);
    return ReplaceAll(std::move(text), escape + escape, escape);
}

void SimpleStringList::FromString(std::string_view line) {
    Clear();
    size_t start = 0;
    for (size_t at = FindSeparator(line, start); at != std::string_view::npos;
         at = FindSeparator(line, start)) {
        AddText(UnescapeItem(line.substr(start, at - start)));
        start = at + 1;
    }
    // The rest is an item even when empty, so a line ending in a separator yields a final empty
    // one.
    AddText(UnescapeItem(line.substr(start)));
}

std::string SimpleStringList::ToString() const {
    std::string line;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i > 0) {
            line.push_back(separator_);
        }
        line += EscapeItem(*GetAt(i));
    }
    return line;
}

bool SimpleStringList::SaveToFile(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    for (int32_t i = 0; i < Count(); ++i) {
        file << EncodeFileLine(*GetAt(i)) << '\n';
    }
    return true;
}

bool SimpleStringList::LoadFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::string line;
    bool line_started = false;
    char c = 0;
    while (file.get(c)) {
        line_started = true;
        // Raw carriage returns are dropped, so CRLF files load too; those inside items were saved
        // as escapes.
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            AddText(DecodeFileLine(line));
            line.clear();
            line_started = false;
            continue;
        }
        line.push_back(c);
    }
    // A last line without a line feed still counts.
    if (line_started) {
        AddText(DecodeFileLine(line));
    }
    return true;
}

int32_t SimpleStringList::IndexOf(std::string_view text, bool ignore_case) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const std::string& item = *GetAt(i);
        if (ignore_case ? EqualsIgnoreCase(item, text) : item == text) {
            return i;
        }
    }
    return -1;
}
