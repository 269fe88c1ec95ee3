/*
 * Checks that the running kernel is new enough and records this in a process-wide flag. Initialize
 * gets the version through a replaceable source and compares it with a table row; it sets the flag
 * on success and otherwise ends the thread. An unreadable version becomes 0.0, which is below each
 * row and so fails.
 */
#include "tools/strings/COrvikTools.h"

#include <pthread.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

namespace {

struct OldestSystem {
    int major;
    int minor;
    const char* name;
};

constexpr std::array<OldestSystem, COrvikTools::kOldestSystems> kSystemTable = {{
    {2, 6, "Linux 2.6"},
    {3, 2, "Linux 3.2"},
    {4, 19, "Linux 4.19"},
    {5, 10, "Linux 5.10"},
}};

constexpr size_t kMessageChars = 256;

COrvikTools::SystemVersion RunningKernel() {
    utsname name{};
    if (uname(&name) != 0) {
        return {};
    }
    return COrvikTools::ParseRelease(name.release);
}

std::atomic<bool> g_initialized{false};
std::atomic<COrvikTools::SystemVersionSource> g_version_source{&RunningKernel};

}  // namespace

void COrvikTools::Initialize(int oldest_system) {
    const OldestSystem& row =
        kSystemTable[static_cast<size_t>(std::clamp(oldest_system, 0, kOldestSystems - 1))];
    const SystemVersion running = g_version_source.load()();
    // The minor number counts only when the majors are equal: against 4.19, 5.4 passes and 4.4
    // fails.
    const bool passes =
        running.major > row.major || (running.major == row.major && running.minor >= row.minor);
    if (!passes) {
        std::array<char, kMessageChars> message{};
        std::snprintf(message.data(), message.size(), "This Program requires %s or later", row.name);
        StopThread(message.data());
    }
    g_initialized = true;
}

bool COrvikTools::IsInitialized() {
    return g_initialized;
}

void COrvikTools::StopThread(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    // Ends the calling thread only; other threads of the process go on.
    pthread_exit(nullptr);
}

COrvikTools::SystemVersion COrvikTools::ParseRelease(const char* release) {
    SystemVersion version;
    // Both numbers are required: "6.1.0-18-amd64" gives 6 and 1, while "6" alone gives 0.0.
    if (std::sscanf(release, "%d.%d", &version.major, &version.minor) != 2) {
        return {};
    }
    return version;
}

COrvikTools::SystemVersionSource COrvikTools::SetSystemVersionSource(SystemVersionSource source) {
    // Returns the previous source, so a caller can put it back.
    return g_version_source.exchange(source != nullptr ? source : &RunningKernel);
}
