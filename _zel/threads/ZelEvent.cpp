/*
 * Lets threads wait for a named signal; Set and Wait both refuse when the event has no group.
 */
#include "_zel/threads/ZelEvent.h"

#include "_zel/zel_Object/ZelResult.h"

// Position 3 gives id 4 and mask 8. The position must stay within 0 to 31, as a wider shift of a
// 32-bit value is undefined.
ZelEvent::ZelEvent(int position, const char* name, ZelEventGroup* group)
    : id_(position + 1), mask_(uint32_t{1} << position), group_(group), name_(name) {}

bool ZelEvent::Set() {
    if (group_ == nullptr) {
        return false;
    }
    signal_.Set();
    return true;
}

int ZelEvent::Wait() {
    if (group_ == nullptr) {
        return ZelResult::kNoEventGroup;
    }
    signal_.Wait();
    return ZelResult::kOk;
}
