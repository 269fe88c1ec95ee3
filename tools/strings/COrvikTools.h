#pragma once

#include <string>

// Process-wide start-up check of the support library. An application that uses the string
// manager calls Initialize once, before the first use.
//
// The operating-system table holds Linux kernel releases (major.minor of uname's release):
//   0: 2.6 "Linux 2.6"   1: 3.2 "Linux 3.2"   2: 4.19 "Linux 4.19"   3: 5.10 "Linux 5.10"
class COrvikTools {
public:
    static constexpr int kOldestSystems = 4;

    struct SystemVersion {
        int major = 0;
        int minor = 0;
    };
    using SystemVersionSource = SystemVersion (*)();

    // Returns only when the running system is at least the row's release; then the library
    // counts as initialised. Otherwise "This Program requires %s or later" goes to standard
    // error and the calling thread ends. An index outside the table counts as the nearest row.
    static void Initialize(int oldest_system);
    static bool IsInitialized();

    // Shows text (on standard error: the library has no windows) and ends the calling thread.
    [[noreturn]] static void StopThread(const std::string& text);

    // Release parts of uname's release text such as "6.1.0-18-amd64"; 0.0 when unreadable.
    static SystemVersion ParseRelease(const char* release);
    // For tests: replaces the query of the running system's version; nullptr restores uname.
    static SystemVersionSource SetSystemVersionSource(SystemVersionSource source);
};
