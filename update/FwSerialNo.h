#pragma once

#include <cstdint>
#include <string>

#include "uecp/core/ResultCode.h"

namespace CUECP {
class MessageHandler;
}

// The serial number that names a device everywhere (device-fields: item20.text): data item 20
// as the device answers it, up to kSerialNoReadBytes cut at the first NUL, without anything a
// caller's buffer held before. Every check of identity compares two such texts, read the same
// way; the ten characters of the identification and serial-number functions are the device's
// own labels (info.serial, serialfn.text) and nothing in the protocol ties them to this one.

// The answer may fill all but the last byte of the job record's field, which keeps it terminated.
constexpr int32_t kSerialNoReadBytes = 31;

// The serial number in the first count bytes a read of data item 20 stored.
std::string SerialNoOfAnswer(const char* bytes, int32_t count);

// Reads data item 20 as the update job does; serial_no is set only on success.
ResultCode ReadSerialNoItem(CUECP::MessageHandler& handler, std::string& serial_no);
