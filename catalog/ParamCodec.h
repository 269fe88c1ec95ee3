#pragma once

#include <cstdint>

#include "catalog/ParamList.h"
#include "uecp/core/ByteBuffer.h"
#include "uecp/core/ResultCode.h"

// Wire layout of a parameter list inside a function's message body. The same layout serves
// both directions: a caller encodes its request parameters and decodes the answer, a device
// decodes the request and encodes its answer.
namespace CUECP {

// Each parameter's value bytes in list order, a variable-length parameter with a leading
// length byte preceded by that length (low 8 bits). Values go as stored, set or not.
ByteBuffer EncodeParams(const ParamList& params);

// Reads size bytes into the parameters in list order. Result::kUnexpectedSize when bytes are
// missing or left over, Result::kInvalidParameter when a variable-length parameter without
// length byte is not the last one or a parameter refuses its bytes. Parameters read before a
// failure keep their new values.
ResultCode DecodeParams(ParamList& params, const uint8_t* data, int32_t size);

}  // namespace CUECP
