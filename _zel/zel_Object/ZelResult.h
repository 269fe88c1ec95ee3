#pragma once

// Result codes of the framework: 0 is success, failures are small negative numbers. They are
// separate from the protocol's ResultCode values.
namespace ZelResult {
constexpr int kOk = 0;
constexpr int kThreadRefused = -1;   // the system refused to create a thread
constexpr int kWrongState = -4;      // the object (or its system resource) is already created
constexpr int kStreamMismatch = -8;  // another type name, or a text block without its zero
constexpr int kOutOfMemory = -10;
constexpr int kNoEventGroup = -11;  // the event does not belong to an event group
constexpr int kWaitTimeout = -12;
constexpr int kWaitAbandoned = -13;
constexpr int kWaitFailed = -14;
constexpr int kAddEventFailed = -15;
}  // namespace ZelResult
