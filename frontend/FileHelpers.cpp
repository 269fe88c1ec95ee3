/*
 * Answers questions about files by name or wildcard and builds the paths of the program's own
 * files. FileExists rests on GetFileAttributesOf, which takes the first match of a glob. The path
 * functions work on text alone, without touching the disk, and take the program's path as their
 * anchor; MakeRelativePath and ResolveProgramRelativePath undo each other for files in its folder.
 */
#include "frontend/FileHelpers.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/ProgramPath.h"

namespace {

constexpr char kSeparator = '/';
constexpr std::string_view kCurrentFolder = "./";

// Only '*' and '?' are wildcards in a file name here; glob's other specials stand for
// themselves.
std::string GlobPattern(std::string_view name) {
    std::string pattern;
    for (const char c : name) {
        // A backslash makes glob take the next character literally, so "fw[1].bin" becomes
        // "fw\[1\].bin" and matches the file of that very name.
        if (c == '[' || c == ']' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// Frees both layers: globfree releases the path list inside the struct, delete the struct itself.
struct GlobFree {
    void operator()(glob_t* matches) const {
        globfree(matches);
        delete matches;
    }
};

}  // namespace

int32_t GetFileAttributesOf(const std::string& name) {
    if (name.empty()) {
        return kInvalidFileAttributes;
    }
    // The struct starts zeroed because the deleter calls globfree on every way out, including
    // after a failed glob.
    std::unique_ptr<glob_t, GlobFree> matches(new glob_t{});
    if (glob(GlobPattern(name).c_str(), 0, nullptr, matches.get()) != 0 || matches->gl_pathc == 0) {
        return kInvalidFileAttributes;
    }
    struct stat info {};
    // stat follows symbolic links, so a link is judged by its target and a dangling one counts as
    // invalid.
    if (stat(matches->gl_pathv[0], &info) != 0) {
        return kInvalidFileAttributes;
    }
    if (S_ISDIR(info.st_mode)) {
        return kFileAttributeDirectory;
    }
    return access(matches->gl_pathv[0], W_OK) == 0 ? kFileAttributeNormal : kFileAttributeReadOnly;
}

bool FileExists(const std::string& name) {
    const int32_t attributes = GetFileAttributesOf(name);
    return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) == 0;
}

std::string AddBackslash(std::string folder) {
    // An empty folder stays empty; with a "/" added, a bare file name would turn into a path at
    // the root.
    if (!folder.empty() && folder.back() != kSeparator) {
        folder += kSeparator;
    }
    return folder;
}

std::string ChangeExtension(std::optional<std::string_view> path, std::string_view extension) {
    const std::string full = path ? std::string(*path) : platform::ProgramPath();
    const size_t separator = full.rfind(kSeparator);
    const size_t name_start = separator == std::string::npos ? 0 : separator + 1;
    const std::string folder = full.substr(0, name_start);
    const std::string name = full.substr(name_start);
    // The dot is sought in the name alone, so one in a folder does not count: "/opt/v1.2/tool"
    // with "log" gives "/opt/v1.2/tool.log". Without a dot the whole name is kept.
    const std::string base_name = name.substr(0, name.rfind('.'));
    std::string new_extension(extension);
    if (!new_extension.empty() && new_extension.front() != '.') {
        new_extension.insert(0, 1, '.');
    }
    return AddBackslash(folder) + base_name + new_extension;
}

std::string OwnFileName(std::string_view extension, platform::OwnFileKind kind) {
    const std::string beside = ChangeExtension(std::nullopt, extension);
    return AddBackslash(platform::OwnFilesFolder(kind)) + beside.substr(beside.rfind(kSeparator) + 1);
}

std::string ProgramFolder() {
    const std::string program = platform::ProgramPath();
    const size_t separator = program.rfind(kSeparator);
    return separator == std::string::npos ? std::string() : program.substr(0, separator);
}

std::string MakeRelativePath(std::string_view path) {
    // The closing "/" keeps a sibling folder from matching: with the program in "/opt/tool",
    // "/opt/tool2/a" stays unchanged.
    const std::string prefix = ProgramFolder() + kSeparator;
    if (path.starts_with(prefix)) {
        return std::string(kCurrentFolder) + std::string(path.substr(prefix.size()));
    }
    return std::string(path);
}

std::string ResolveProgramRelativePath(std::string_view path) {
    if (path.starts_with(kCurrentFolder)) {
        return ProgramFolder() + kSeparator + std::string(path.substr(kCurrentFolder.size()));
    }
    return std::string(path);
}
