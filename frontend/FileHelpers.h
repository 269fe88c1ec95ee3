#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/OwnFilesFolder.h"

// Attribute bits as the settings and batch code test them.
constexpr int32_t kFileAttributeReadOnly = 0x01;
constexpr int32_t kFileAttributeDirectory = 0x10;
constexpr int32_t kFileAttributeNormal = 0x80;
constexpr int32_t kInvalidFileAttributes = -1;

// Attributes of the first entry matching name, where '*' and '?' are wildcards (every other
// character stands for itself); kInvalidFileAttributes when nothing matches.
int32_t GetFileAttributesOf(const std::string& name);
// True when the first match of name exists and is not a directory.
bool FileExists(const std::string& name);

// folder with a "/" appended, unless it is empty or already ends with one.
std::string AddBackslash(std::string folder);
// path (the program's own path when none) with its extension replaced; extension may be
// given with or without the leading "." and may be empty.
std::string ChangeExtension(std::optional<std::string_view> path, std::string_view extension);

// The program's own file of that kind: the program's file name with extension, in the folder
// platform::OwnFilesFolder picks (beside the program, else the user's folder for the kind).
std::string OwnFileName(std::string_view extension, platform::OwnFileKind kind);

// The program's folder, without a trailing "/".
std::string ProgramFolder();
// A path inside the program's folder as "./..." (case kept); any other path unchanged.
std::string MakeRelativePath(std::string_view path);
// The file a shown path names: "./..." counts from the program's folder, not from the
// working directory, so the tool works wherever it is started from.
std::string ResolveProgramRelativePath(std::string_view path);
