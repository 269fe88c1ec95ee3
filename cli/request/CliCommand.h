#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/request/Waves.h"
#include "update/FwImageInfo.h"

enum class CliVerb { kUpdate, kInfo, kGet, kSet, kFunctions, kPlan };

enum class RebootChoice {
    kAsk,     // asked on a terminal, answered no otherwise
    kAlways,  // --reboot
    kNever,   // --no-reboot
};

// One device as given on the command line: host (name or dotted IPv4) and the port text,
// which the batch check reads and refuses like the desktop tool's Port field.
struct DeviceAddress {
    std::string host;
    std::string port;
    std::string origin{};      // where it was given, for messages: "--host" or "FILE:LINE"
    bool defaultPort = false;  // given without a port, and no --port: 6666 was taken

    // "host:port", the device's label in progress lines, events and the summary; a device on a
    // serial line has no port and is named by the line alone.
    std::string Label() const { return port.empty() ? host : host + ":" + port; }
    // The label as the first line that names the device shows it: "127.0.0.1:6666 (default
    // port)" when the port was taken without being given.
    std::string Named() const { return Label() + (defaultPort ? " (default port)" : ""); }
};

// What the command line asks for, read but not yet checked against the file system.
struct CliCommand {
    static constexpr int32_t kDefaultParallel = 4;
    static constexpr int32_t kDefaultFlashTimeoutS = 900;  // 15 minutes
    static constexpr int32_t kDefaultVerifyTimeoutS = 120;
    static constexpr int32_t kDefaultRetryPauseS = 5;

    CliVerb verb = CliVerb::kFunctions;
    std::vector<DeviceAddress> devices;
    std::string hostsFile;     // --hosts-file; empty when none was given
    std::string serialDevice;  // --serial; empty for TCP
    int32_t baud = 0;
    std::string lineSettings;                      // --line: "115200,8N1"
    std::string flow;                              // --flow: none, xon or rts
    std::array<std::string, kFwSlotCount> images;  // by slot; empty: the slot takes no part
    RebootChoice reboot = RebootChoice::kAsk;
    int32_t parallel = kDefaultParallel;
    int32_t flashTimeoutS = kDefaultFlashTimeoutS;  // --flash-timeout; 0 waits without limit
    std::string logPath;                            // empty: the program's own log (GetLogFileName)
    std::string statePath;                          // --state; empty: every device runs
    std::vector<DeviceShare> waves;                 // --waves, --canary N (N, 100%); empty: one wave
    std::optional<DeviceShare> maxFailed;           // --max-failed
    int32_t retries = 0;                            // --retries
    int32_t retryPauseS = kDefaultRetryPauseS;      // --retry-pause
    std::string reportPath;                         // --report; empty: none written
    bool json = false;
    bool csv = false;                                 // info --hosts-file: the inventory as CSV
    bool inventory = false;                           // info --hosts-file: every device listed
    bool verify = false;                              // update --verify
    int32_t verifyTimeoutS = kDefaultVerifyTimeoutS;  // --verify-timeout
    bool quiet = false;
    std::string manifestPath;                 // --manifest: plan and update decide per device and image
    bool allowDowngrade = false;              // --allow-downgrade
    bool force = false;                       // --force: a current image is sent again
    bool dryRun = false;                      // update --dry-run: the plan only, nothing written
    std::string trustedKeys;                  // --trusted-keys; empty: the default folders
    std::vector<std::string> signatureFiles;  // --signature, repeatable; empty: MANIFEST.minisig
    int32_t signaturesRequired = 1;           // --signatures-required: distinct trusted keys
    std::string trustStatePath;               // --trust-state; empty: the user's state folder
    bool allowOlderRelease = false;           // --allow-older-release
    bool debugTrace = false;                  // --debug-trace: the framework's trace on standard error
    std::string tracePath;                    // --trace: every frame into this file; empty: none
    bool traceMask = false;                   // --trace-mask
    std::string function;                     // get, set: the function's name or code
    std::vector<std::string> assignments;     // get, set: NAME=VALUE texts
    std::string xmlFunction;                  // functions --xml
};
