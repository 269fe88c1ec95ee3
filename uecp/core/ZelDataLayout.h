#pragma once

#include <cstdint>

#include "uecp/core/UecpFrame.h"

// Where the fields of the data channel's catalog functions stand in a maker-specific message
// (MEC first): "ZEL_DATA" and "ZEL_POST_MESSAGE" both begin with a 32-bit address, followed by
// the item's or message's 32-bit number; a data answer carries offset and length after it,
// then the data.
namespace ZelDataLayout {

constexpr int32_t kAddressBytes = 4;
constexpr int32_t kItemIdOffset = Uecp::kMakerHeaderLength + kAddressBytes;
constexpr int32_t kItemIdBytes = 4;
constexpr int32_t kAnswerLengthOffset = kItemIdOffset + kItemIdBytes + 4;  // after the offset field
constexpr int32_t kAnswerDataOffset = kAnswerLengthOffset + 1;

}  // namespace ZelDataLayout
