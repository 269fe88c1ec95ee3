#pragma once

#include <memory>
#include <mutex>

#include "_zel/zel_Object/ZelObject.h"

// Named recursive lock. The lock exists only while the mutex is created; Lock and Unlock do
// nothing before Create and after Destroy. lock()/unlock() let std::lock_guard hold it.
class ZelMutex : public ZelObject {
public:
    ZelMutex() = default;
    ~ZelMutex() override = default;

    ZelObjectType GetType() const override;
    // ZelResult::kWrongState without a trace while the lock exists, ZelResult::kOutOfMemory
    // when it cannot be allocated.
    int Create(const char* name) override;
    void Destroy() override;

    void Lock();
    void Unlock();

    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::unique_ptr<std::recursive_mutex> lock_;
};
