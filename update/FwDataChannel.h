#pragma once

#include <cstdint>

#include "uecp/core/ResultCode.h"

namespace CUECP {
class MessageHandler;
}

// Device data items and posted messages over the catalog functions "ZEL_DATA" and
// "ZEL_POST_MESSAGE". Each returns the handler's result code; kInvalidParameter when the catalog
// cannot create the function.

// Bytes of an item that one "ZEL_DATA" set request carries.
constexpr int32_t kMaxDataPieceBytes = 220;
// The length of a read is one byte.
constexpr int32_t kMaxDataReadBytes = 255;

// Writes the item in pieces of at most kMaxDataPieceBytes under the handler's request lock, so no
// other request on the connection comes between them; stops at the first failed piece. A
// length of 0 sends one request with length 0 (data may then be null).
ResultCode WriteDataItem(CUECP::MessageHandler& handler, uint32_t data_id, const uint8_t* data,
                         int32_t length);

// Asks for buffer_length bytes (at most kMaxDataReadBytes) of the item; count tells how many were
// stored. A shorter answer is the whole item; an answer of the wrong shape gives kUnexpectedSize
// (device-fields: data.shape). The address, data id and offset an answer carries never decide
// (data.echoed).
ResultCode ReadDataItem(CUECP::MessageHandler& handler, uint32_t data_id, uint8_t* buffer,
                        int32_t buffer_length, int32_t& count);

// Posts MSG_ID_REBOOT with address 0 and both parameters 0; -1 when the catalog cannot create
// the function.
ResultCode PostRebootMessage(CUECP::MessageHandler& handler);
