#include "platform/OwnFilesFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/ProgramPath.h"

namespace platform {
namespace {

constexpr mode_t kUserOnly = 0700;  // what the XDG base directory rules ask of folders they create
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr long kFallbackPasswdBytes = 16384;

struct UserBase {
    const char* variable;
    const char* below_home;
};

UserBase BaseFor(OwnFileKind kind) {
    return kind == OwnFileKind::kSettings ? UserBase{"XDG_CONFIG_HOME", ".config"}
                                          : UserBase{"XDG_STATE_HOME", ".local/state"};
}

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : kFallbackPasswdBytes));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

// A relative path in the variable counts as unset, as the XDG rules say.
std::string UserBaseFolder(OwnFileKind kind) {
    const UserBase base = BaseFor(kind);
    const char* value = std::getenv(base.variable);
    if (IsAbsolute(value)) {
        return value;
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + base.below_home;
}

// A folder that is not there is no reason to move: only tests name such program folders.
bool IsReadOnlyFolder(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    // Also catches read-only mounts and access lists.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
        return true;
    }
    // root passes the access check everywhere; a folder marked read-only stays so for it too.
    return geteuid() == 0 && (info.st_mode & kAnyWrite) == 0;
}

// Files of the package manager's: no user's settings belong there, not even root's.
bool IsInstalledFolder(const std::string& folder) {
    std::error_code error;
    return std::filesystem::equivalent(folder, InstalledProgramFolder(), error);
}

void CreateFolders(const std::string& folder) {
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        mkdir(folder.substr(0, end).c_str(), kUserOnly);  // one already there is fine
        if (end == std::string::npos) {
            return;
        }
    }
}

}  // namespace

std::string OwnFilesFolder(OwnFileKind kind) {
    const std::filesystem::path program(ProgramPath());
    const std::string folder = program.parent_path().string();
    if (!IsReadOnlyFolder(folder) && !IsInstalledFolder(folder)) {
        return folder;
    }
    const std::string base = UserBaseFolder(kind);
    if (base.empty()) {
        return folder;
    }
    const std::string own = base + "/" + program.stem().string();
    CreateFolders(own);
    return own;
}

std::string InstalledProgramFolder() {
    return ZEL_INSTALLED_PROGRAM_FOLDER;
}

}  // namespace platform
