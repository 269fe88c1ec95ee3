/*
 * Passes diagnostic text to one function pointer that can be swapped atomically while other
 * threads write.
 */
#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

void WriteStandardError(const char* text, size_t length) {
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

std::atomic<DebugOutputSink> g_sink{&WriteStandardError};

}  // namespace

void WriteDebugOutput(const char* text, size_t length) {
    g_sink.load(std::memory_order_acquire)(text, length);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
    // Null becomes the standard error writer here, so WriteDebugOutput can call what it loads
    // unchecked.
    return g_sink.exchange(sink != nullptr ? sink : &WriteStandardError, std::memory_order_acq_rel);
}

}  // namespace platform
