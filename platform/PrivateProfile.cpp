/*
 * Reads and edits INI text one key at a time, with nothing cached between calls. A read loads the
 * file into lines, finds the section, then the key within that section's range, and returns what
 * follows the '='. A write checks the names and value first, goes through the same load and
 * search, changes or inserts lines in memory and hands the whole text to ReplaceFile. The parsing
 * helpers return views into the line they are given, so the lines must outlive and not change
 * under those results.
 */
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace platform {
namespace {

// '\r' counts as a blank so that the one left at the end of a CRLF line drops out of names and
// values.
constexpr std::string_view kBlanks = " \t\r";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's lines without their '\n'; a '\r' of a CRLF file stays in the line. A
// byte-order mark is not part of the first line, so that line is found like any other.
struct ProfileText {
    std::vector<std::string> lines;
    std::string_view newline = "\n";
    bool byteOrderMark = false;
};

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Nothing means the line is no header; "[]" is a header with an empty name and still ends the
// section before it. "[ Main ] x" gives "Main", and a header without ']' takes the rest of the
// line as its name.
std::optional<std::string_view> SectionOf(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    const size_t close = text.find(']');
    return Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
std::optional<KeyValue> KeyValueOf(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '#' || text.front() == '[') {
        return std::nullopt;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyValue{Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// Lines [begin, end) of the first section called name; begin is the header's index.
struct SectionRange {
    size_t begin = 0;
    size_t end = 0;
};

std::optional<SectionRange> FindSection(const std::vector<std::string>& lines, std::string_view name) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string_view> section = SectionOf(lines[i]);
        // The name as the file reads it: blanks around it never match.
        if (!section || !EqualNoCase(*section, Trim(name))) {
            continue;
        }
        // The range ends at the next header of any name or at the end of the file. A second
        // section of the same name further down is not searched.
        size_t end = i + 1;
        while (end < lines.size() && !SectionOf(lines[end])) {
            ++end;
        }
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// When a key is repeated in the section, the first line wins, for reading and for writing alike.
std::optional<size_t> FindKey(const std::vector<std::string>& lines, SectionRange range,
                              std::string_view key) {
    for (size_t i = range.begin + 1; i < range.end; ++i) {
        const std::optional<KeyValue> entry = KeyValueOf(lines[i]);
        if (entry && EqualNoCase(entry->key, Trim(key))) {
            return i;
        }
    }
    return std::nullopt;
}

// Fails only when the file exists but cannot be read; a missing file gives no lines.
FileWriteResult ReadProfile(const std::string& file_name, ProfileText& text) {
    std::error_code error;
    if (!std::filesystem::exists(file_name, error)) {
        // exists() clears the error for a missing file, so an error here means the path could not
        // be examined. Taking that as "missing" would let a write start from no lines.
        if (error) {
            return {false, error.message()};
        }
        return {};
    }
    if (!std::filesystem::is_regular_file(file_name, error)) {
        return {false, "not a regular file"};
    }
    std::ifstream file(file_name, std::ios::binary);
    if (!file) {
        return {false, std::strerror(errno)};
    }
    std::ostringstream content;
    // Inserting an empty buffer sets failbit on content, which is left untested, so an empty file
    // simply reads as one without lines.
    content << file.rdbuf();
    if (file.bad()) {
        return {false, "read error"};
    }
    std::string_view all = content.view();
    if (all.starts_with(kByteOrderMark)) {
        text.byteOrderMark = true;
        all.remove_prefix(kByteOrderMark.size());
    }
    size_t start = 0;
    // A final '\n' adds no empty line: "a\nb\n" and "a\nb" both give the two lines "a" and "b".
    while (start < all.size()) {
        const size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            text.lines.emplace_back(all.substr(start));
            break;
        }
        text.lines.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    // The first line decides for the lines added later; existing lines keep their own endings,
    // since their '\r' is part of the text.
    if (!text.lines.empty() && text.lines.front().ends_with('\r')) {
        text.newline = "\r\n";
    }
    return {};
}

// Every line gets a '\n', so a last line that had none gains one.
FileWriteResult WriteProfile(const std::string& file_name, const ProfileText& text) {
    std::string content(text.byteOrderMark ? kByteOrderMark : std::string_view());
    for (const std::string& line : text.lines) {
        content += line;
        content += '\n';
    }
    return ReplaceFile(file_name, content);
}

bool BreaksLine(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that read back as written: nothing that starts a new line, ends the
// section name early, ends the key early or turns the key line into a comment or a header.
bool FitsLineFormat(std::string_view section, std::string_view key, std::string_view value) {
    // The parser trims before it looks at the first character, so the marks are tested on the
    // trimmed key: " ;a" would read back as a comment, while "a#b" passes. '=' is allowed in the
    // value because only the first one splits the line.
    const std::string_view trimmed_key = Trim(key);
    return !Trim(section).empty() && !trimmed_key.empty() && !BreaksLine(section) && !BreaksLine(key) &&
           !BreaksLine(value) && section.find(']') == std::string_view::npos &&
           key.find('=') == std::string_view::npos && trimmed_key.find_first_of(";#[") != 0;
}

}  // namespace

// An unreadable file gives default_value as well, and the reason is dropped.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view default_value, const std::string& file_name) {
    ProfileText text;
    if (!ReadProfile(file_name, text).written) {
        return std::string(default_value);
    }
    const std::optional<SectionRange> range = FindSection(text.lines, section);
    if (!range) {
        return std::string(default_value);
    }
    const std::optional<size_t> line = FindKey(text.lines, *range, key);
    if (!line) {
        return std::string(default_value);
    }
    // FindKey returns only lines that KeyValueOf could split, so the optional is set here. The
    // value is copied because the view points into text, which ends with this call.
    return std::string(KeyValueOf(text.lines[*line])->value);
}

FileWriteResult WritePrivateProfileString(std::string_view section, std::string_view key,
                                          std::string_view value, const std::string& file_name) {
    if (!FitsLineFormat(section, key, value)) {
        return {false, "the name or value does not fit a settings line"};
    }
    ProfileText text;
    // Going on after a failed read would replace the file with one that holds just this key.
    if (FileWriteResult read = ReadProfile(file_name, text); !read.written) {
        return read;
    }
    // A CRLF file gets CRLF lines; the '\n' is added when the lines are written.
    const std::string line_end(text.newline.substr(0, text.newline.size() - 1));
    std::string key_line = std::string(key) + "=" + std::string(value) + line_end;

    const std::optional<SectionRange> range = FindSection(text.lines, section);
    if (!range) {
        text.lines.push_back("[" + std::string(section) + "]" + line_end);
        text.lines.push_back(std::move(key_line));
    } else if (const std::optional<size_t> line = FindKey(text.lines, *range, key)) {
        // The whole line is compared, so "a = 1" counts as different from "a=1" and is rewritten
        // in the second form.
        if (text.lines[*line] == key_line) {
            return {};  // closing the window writes every key, mostly unchanged
        }
        text.lines[*line] = std::move(key_line);
    } else {
        // Steps back over blank lines so the new key joins the others: with the header at 0, a key
        // at 1, a blank at 2 and the next header at 3, it goes in at 2. Stopping at begin + 1
        // keeps it below the header when the section is empty.
        size_t after = range->end;
        while (after > range->begin + 1 && Trim(text.lines[after - 1]).empty()) {
            --after;
        }
        text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(after), std::move(key_line));
    }
    return WriteProfile(file_name, text);
}

}  // namespace platform
