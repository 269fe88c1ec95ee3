#pragma once

#include <mutex>

// Recursive in-process lock, used as a base or a member. Also satisfies BasicLockable so
// std::lock_guard / std::unique_lock can hold it.
class MyCriticalSection {
public:
    MyCriticalSection() = default;
    MyCriticalSection(const MyCriticalSection&) = delete;
    MyCriticalSection& operator=(const MyCriticalSection&) = delete;
    virtual ~MyCriticalSection() = default;

    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};
