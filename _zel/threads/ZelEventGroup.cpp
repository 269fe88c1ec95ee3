/*
 * Creates, numbers and deletes the events of one group. Events can be added only between Create
 * and Destroy, and the current count becomes the next position, so ids run upwards from 1. Destroy
 * deletes the events, so pointers returned by AddEvent must not be used after it.
 */
#include "_zel/threads/ZelEventGroup.h"

#include "_zel/zel_Object/ZelResult.h"
#include "_zel/zel_Object/ZelTrace.h"

namespace {
constexpr const char* kModule = "_zel/threads/zel_Event";
}  // namespace

ZelEventGroup::~ZelEventGroup() {
    ZelEventGroup::Destroy();
}

ZelObjectType ZelEventGroup::GetType() const {
    return ZelType::kEventGroup;
}

void ZelEventGroup::Destroy() {
    ZelObject::Destroy();
    owner_ = nullptr;
    events_.RemoveAll();
    SetName("");
}

int ZelEventGroup::Create(const char* name, void* owner) {
    if (IsCreated()) {
        ZelReportError(ZelResult::kWrongState, kModule, __LINE__);
        return ZelResult::kWrongState;
    }
    events_.RemoveAll();
    owner_ = owner;
    return ZelObject::Create(name);
}

ZelEvent* ZelEventGroup::AddEvent(const char* name) {
    // The limit keeps the position a valid bit number: the 32nd event has position 31 and mask
    // 0x80000000.
    if (!IsCreated() || events_.GetCount() >= kMaxEvents) {
        return nullptr;
    }
    auto* event = new ZelEvent(events_.GetCount(), name, this);
    events_.Add(event);
    return event;
}
