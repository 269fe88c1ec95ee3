/*
 * Wraps a recursive mutex that is allocated by Create and freed by Destroy. A thread that holds it
 * may lock it again and must unlock it as often. Create and Destroy do not take the lock
 * themselves, so no other thread may hold or wait for it while they run.
 */
#include "_zel/threads/ZelMutex.h"

#include <new>

#include "_zel/zel_Object/ZelResult.h"
#include "_zel/zel_Object/ZelTrace.h"

namespace {
constexpr const char* kModule = "_zel/threads/zel_Mutex";
}  // namespace

ZelObjectType ZelMutex::GetType() const {
    return ZelType::kMutex;
}

int ZelMutex::Create(const char* name) {
    if (lock_ != nullptr) {
        return ZelResult::kWrongState;
    }
    lock_.reset(new (std::nothrow) std::recursive_mutex());
    if (lock_ == nullptr) {
        return ZelResult::kOutOfMemory;
    }
    // Reached when the object was marked created without having a lock. Destroy clears both, so a
    // later Create can succeed.
    if (IsCreated()) {
        ZelReportError(ZelResult::kWrongState, kModule, __LINE__);
        Destroy();
        return ZelResult::kWrongState;
    }
    return ZelObject::Create(name);
}

void ZelMutex::Destroy() {
    ZelObject::Destroy();
    lock_.reset();
}

void ZelMutex::Lock() {
    if (lock_ != nullptr) {
        lock_->lock();
    }
}

void ZelMutex::Unlock() {
    if (lock_ != nullptr) {
        lock_->unlock();
    }
}
