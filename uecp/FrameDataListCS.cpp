#include "uecp/FrameDataListCS.h"

#include <mutex>

FrameDataListCS::~FrameDataListCS() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    ObjectList::Clear();
}

void FrameDataListCS::Clear() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    ObjectList::Clear();
}

void FrameDataListCS::AddBounded(std::unique_ptr<FrameData> frame) {
    const std::lock_guard<MyCriticalSection> hold(*this);
    while (Count() >= kMaxFrames) {
        RemoveAt(0, true);
    }
    Add(frame.release());
}

std::unique_ptr<FrameData> FrameDataListCS::TakeFirst() {
    const std::lock_guard<MyCriticalSection> hold(*this);
    if (Count() == 0) {
        return nullptr;
    }
    return std::unique_ptr<FrameData>(Get(0, true));
}
