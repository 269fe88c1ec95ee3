/*
 * Formats diagnostic text into a local buffer and passes it to the debug output, behind one atomic
 * switch that starts off. Error reports take the same path, so the switch silences them too.
 */
#include "_zel/zel_Object/ZelTrace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/DebugOutput.h"

namespace {

constexpr size_t kTraceBufferBytes = 1024;

std::atomic<bool> g_trace_enabled{false};

}  // namespace

void ZelSetTraceEnabled(bool enabled) {
    g_trace_enabled.store(enabled, std::memory_order_relaxed);
}

bool ZelIsTraceEnabled() {
    return g_trace_enabled.load(std::memory_order_relaxed);
}

void ZelTrace(const char* format, ...) {
    if (!ZelIsTraceEnabled()) {
        return;
    }
    std::array<char, kTraceBufferBytes> buffer{};
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    // vsnprintf returns the length of the uncut text: 2000 characters give 2000, and 1023 are
    // written.
    platform::WriteDebugOutput(buffer.data(), std::min(static_cast<size_t>(length), buffer.size() - 1));
}

void ZelReportError(int code, const char* module, int line) {
    ZelTrace("ZEL_ERROR #%d - file: %s, line: %d \n", code, module, line);
}
