/*
 * Keeps the process-wide trace sink behind a mutex; callers get a shared_ptr copy, so replacing it
 * leaves theirs alive.
 */
#include "uecp/FrameTrace.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<FrameTraceSink> g_sink;  // guarded by g_lock

}  // namespace

void SetProcessFrameTrace(std::shared_ptr<FrameTraceSink> sink) {
    const std::lock_guard guard(g_lock);
    g_sink = std::move(sink);
}

std::shared_ptr<FrameTraceSink> ProcessFrameTrace() {
    const std::lock_guard guard(g_lock);
    return g_sink;
}
