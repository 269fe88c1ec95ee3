#pragma once

#include "_zel/threads/ZelEvent.h"
#include "_zel/threads/ZelObjectList.h"
#include "_zel/zel_Object/ZelObject.h"

// Owner of up to 32 events, one bit each of a 32-bit mask. No lock: the thread that owns the
// group serialises through its access mutex.
class ZelEventGroup : public ZelObject {
public:
    static constexpr int kMaxEvents = 32;

    ZelEventGroup() = default;
    ~ZelEventGroup() override;

    ZelObjectType GetType() const override;
    using ZelObject::Create;
    // Clears the owner, deletes every event and empties the name.
    void Destroy() override;
    // ZelResult::kWrongState (reported) while created; otherwise starts with no events.
    int Create(const char* name, void* owner);

    // A new event at the next position, or null when the group is not created or full.
    ZelEvent* AddEvent(const char* name);

    void* GetOwner() const { return owner_; }

private:
    void* owner_ = nullptr;  // the object the group serves; a thread passes itself
    ZelObjectList<ZelEvent, 16> events_{true};
};
