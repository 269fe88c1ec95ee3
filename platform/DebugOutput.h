#pragma once

#include <cstddef>

namespace platform {

// The process's diagnostic channel: standard error, one write per call so that texts from
// different threads do not interleave.
void WriteDebugOutput(const char* text, size_t length);

// Replaces the channel (tests collect what is written); nullptr restores standard error.
// Returns the sink that was in force.
using DebugOutputSink = void (*)(const char* text, size_t length);
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
