#pragma once

#include <cstdint>
#include <vector>

#include "tools/MyCriticalSection.h"

class IOHookRegistry;

// Observer of the raw bytes a transport receives and sends.
class IOHook {
public:
    static constexpr int32_t kDirectionReceived = 0;
    static constexpr int32_t kDirectionSent = 1;

    IOHook() = default;
    IOHook(const IOHook&) = delete;
    IOHook& operator=(const IOHook&) = delete;
    // Detaches. A derived hook detaches in its own destructor, because a notification running
    // on a transport thread would otherwise reach a half-destroyed object.
    virtual ~IOHook();

    // Runs on the thread that moved the bytes, with the registry's lock held.
    virtual void OnData(const uint8_t* bytes, int32_t count, int32_t direction) = 0;

    void Attach(IOHookRegistry* registry);
    void Detach();

private:
    IOHookRegistry* registry_ = nullptr;
};

// Hooks attached process-wide; every transport reports each chunk it moves here.
class IOHookRegistry {
public:
    static IOHookRegistry& Global();

    IOHookRegistry() = default;
    IOHookRegistry(const IOHookRegistry&) = delete;
    IOHookRegistry& operator=(const IOHookRegistry&) = delete;

    void Add(IOHook* hook);
    void Remove(IOHook* hook);
    void Notify(const uint8_t* bytes, int32_t count, int32_t direction);

private:
    MyCriticalSection lock_;
    std::vector<IOHook*> hooks_;  // not owned, in attach order
};
