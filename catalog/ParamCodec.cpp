/*
 * Turns a parameter list into message bytes and back, walking the list in order with no
 * separators. Both directions ask HasLengthByte, so they agree on where a length byte stands.
 */
#include "catalog/ParamCodec.h"

namespace CUECP {

namespace {
bool HasLengthByte(const CuecpParam& param) {
    return param.IsVariableLength() && param.HasLeadingLengthByte();
}
}  // namespace

ByteBuffer EncodeParams(const ParamList& params) {
    ByteBuffer body;
    for (int32_t i = 0; i < params.Count(); ++i) {
        const CuecpParam& param = *params.GetAt(i);
        if (HasLengthByte(param)) {
            const auto length = static_cast<uint8_t>(param.GetSize());
            body.Append(&length, 1);
        }
        body.Append(param.GetData(), param.GetSize());
    }
    return body;
}

// device-fields: answer.result-bytes: exactly the answer parameters' bytes, each within its
// length limits; nothing missing, nothing left over.
ResultCode DecodeParams(ParamList& params, const uint8_t* data, int32_t size) {
    // Unusable input counts as an empty body, which still succeeds when no parameter needs a byte.
    if (data == nullptr || size < 0) {
        size = 0;
    }
    int32_t cursor = 0;
    for (int32_t i = 0; i < params.Count(); ++i) {
        CuecpParam& param = *params.GetAt(i);
        // Holds for parameters of fixed size; the branches below replace it for variable ones.
        int32_t length = param.GetMinLength();
        if (HasLengthByte(param)) {
            if (cursor >= size) {
                return Result::kUnexpectedSize;
            }
            length = data[cursor];
            ++cursor;
        } else if (param.IsVariableLength()) {
            // Without a length byte only the end of the body marks the end of the value, so
            // nothing may follow it.
            if (i != params.Count() - 1) {
                return Result::kInvalidParameter;
            }
            length = size - cursor;
        }
        if (length < 0) {
            return Result::kInvalidParameter;
        }
        // Checked before SetBytes so that it never reads past the body: with 3 bytes left, a
        // length of 4 fails here.
        if (size - cursor < length) {
            return Result::kUnexpectedSize;
        }
        if (param.SetBytes(data + cursor, length) != ParamResult::Ok) {
            return Result::kInvalidParameter;
        }
        cursor += length;
    }
    return cursor == size ? Result::kOk : Result::kUnexpectedSize;
}

}  // namespace CUECP
