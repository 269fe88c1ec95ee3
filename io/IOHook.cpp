/*
 * Lets observers see raw traffic: Attach enters a hook in a registry, and Notify calls each hook
 * in turn on the thread that moved the bytes. Notify holds the lock throughout, so a Remove from
 * another thread waits until running callbacks have finished.
 */
#include "io/IOHook.h"

#include <algorithm>
#include <mutex>

IOHook::~IOHook() {
    Detach();
}

void IOHook::Attach(IOHookRegistry* registry) {
    // Leaving the old registry first keeps a hook from being entered twice.
    Detach();
    if (registry != nullptr) {
        registry->Add(this);
        registry_ = registry;
    }
}

void IOHook::Detach() {
    if (registry_ != nullptr) {
        registry_->Remove(this);
        registry_ = nullptr;
    }
}

IOHookRegistry& IOHookRegistry::Global() {
    static IOHookRegistry registry;
    return registry;
}

void IOHookRegistry::Add(IOHook* hook) {
    const std::lock_guard lock(lock_);
    hooks_.push_back(hook);
}

void IOHookRegistry::Remove(IOHook* hook) {
    const std::lock_guard lock(lock_);
    hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

void IOHookRegistry::Notify(const uint8_t* bytes, int32_t count, int32_t direction) {
    const std::lock_guard lock(lock_);
    // By index: a hook may detach itself from inside OnData.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        hooks_[i]->OnData(bytes, count, direction);
    }
}
