#pragma once

#include <cstdint>
#include <memory>

#include "tools/MyCriticalSection.h"
#include "tools/ObjectList.h"
#include "uecp/core/FrameData.h"

// Received frames of the message handler, written by the transport's receive thread and
// read by the requesting thread. Every access holds the list's own lock; callers that use
// the plain list operations enter it themselves. Lock order: the handler's request lock
// first, then this one.
class FrameDataListCS : public ObjectList<FrameData, 16>, public MyCriticalSection {
public:
    // A handler that stops reading must not let frames pile up without end.
    static constexpr int32_t kMaxFrames = 32;

    FrameDataListCS() = default;
    ~FrameDataListCS() override;

    void Clear() override;

    // Appends the frame, first dropping the oldest ones so that at most kMaxFrames remain.
    void AddBounded(std::unique_ptr<FrameData> frame);
    // Removes and returns the oldest frame; null when the list is empty.
    std::unique_ptr<FrameData> TakeFirst();
};
