#pragma once

// Type ids shared by the whole device family, so that a type name can travel in streams and
// traces. Only the ids of the classes of this system have constants here.
using ZelObjectType = int;

namespace ZelType {
constexpr ZelObjectType kUnknown = 0;
constexpr ZelObjectType kObject = 1;
constexpr ZelObjectType kThread = 3;
constexpr ZelObjectType kMutex = 6;
constexpr ZelObjectType kEventGroup = 7;
constexpr ZelObjectType kMemBuffer = 10;
constexpr ZelObjectType kStream = 11;
constexpr ZelObjectType kMemStream = 12;
constexpr ZelObjectType kLast = 60;
}  // namespace ZelType

// Constant name of a type id; "ZelNotDefined" for every id outside 0 to 60.
const char* GetTypeName(ZelObjectType type);
