/*
 * Answers the program's path: a non-empty override wins, otherwise the /proc/self/exe link is read
 * anew on each call. The mutex covers only the override.
 */
#include "platform/ProgramPath.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

std::mutex g_mutex;
std::string g_override;  // guarded by g_mutex

std::string ExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    // A link that cannot be read gives an empty string, not an exception.
    return error ? std::string() : path.string();
}

}  // namespace

std::string ProgramPath() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_override.empty()) {
            return g_override;
        }
    }
    return ExecutablePath();
}

void SetProgramPath(std::string path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = std::move(path);
}

}  // namespace platform
