#pragma once

// Exit codes. A failed device outranks a lost log line; a cancelling signal outranks both.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLogNotWritten = 3;   // every device succeeded, but a log line was not written
constexpr int kExitRolloutStopped = 4;  // --max-failed crossed: devices were left not started
// Cancelled by a signal: 128 + its number, as a shell reports it (129 SIGHUP, 130 SIGINT,
// 143 SIGTERM).
constexpr int kExitSignalBase = 128;
