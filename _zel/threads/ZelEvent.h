#pragma once

#include <cstdint>
#include <string>

#include "platform/ManualResetEvent.h"

class ZelEventGroup;

// Named manual-reset signal owned by a ZelEventGroup; an event without a group is not
// usable. It is created not signalled and, once set, stays set until it is destroyed.
class ZelEvent {
public:
    // id = position + 1, mask = bit of the position; the group owns the event.
    ZelEvent(int position, const char* name, ZelEventGroup* group);
    ZelEvent(const ZelEvent&) = delete;
    ZelEvent& operator=(const ZelEvent&) = delete;
    virtual ~ZelEvent() = default;

    // Signals the event; false when it has no group.
    bool Set();
    // Waits without a time limit: ZelResult::kOk once signalled, ZelResult::kNoEventGroup
    // without a group.
    int Wait();
    bool IsSet() const { return signal_.IsSet(); }

    int GetId() const { return id_; }
    uint32_t GetMask() const { return mask_; }
    ZelEventGroup* GetGroup() const { return group_; }
    const char* GetName() const { return name_.c_str(); }

private:
    platform::ManualResetEvent signal_;
    int id_;
    uint32_t mask_;
    ZelEventGroup* group_;
    std::string name_;
};
