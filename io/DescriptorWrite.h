#pragma once

#include <cstdint>

// How WriteWithin hands bytes to the descriptor.
enum class DescriptorKind { kSocket, kTty };

// Writes to a non-blocking descriptor until every byte has left or timeout_ms have passed,
// reporting each written piece to the traffic hooks. A whole frame normally leaves in one
// write; while the descriptor would block the call waits for room instead of spinning.
// Sockets are written with MSG_NOSIGNAL: a vanished peer gives an error, never SIGPIPE.
// Returns the number of bytes written.
int32_t WriteWithin(int fd, DescriptorKind kind, const uint8_t* bytes, int32_t count, int32_t timeout_ms);
