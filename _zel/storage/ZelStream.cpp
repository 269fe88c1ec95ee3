/*
 * Frames data as blocks on top of the Write and Read that a concrete stream supplies: a 4-byte
 * length, then that many bytes. ReadString goes through ReadBlock with a temporary buffer and
 * checks the text before handing it over. A failed step ends the call at once and nothing rewinds
 * the stream, so the next read does not start at a block boundary by itself.
 */
#include "_zel/storage/ZelStream.h"

#include <algorithm>
#include <array>

#include "_zel/memory/ZelMemBuffer.h"
#include "_zel/zel_Object/ZelResult.h"
#include "_zel/zel_Object/ZelTrace.h"

namespace {

constexpr const char* kModule = "_zel/storage/zel_Stream";
constexpr size_t kLengthBytes = 4;
constexpr unsigned kBitsPerByte = 8;

using LengthField = std::array<uint8_t, kLengthBytes>;

LengthField EncodeLength(uint32_t length) {
    LengthField field{};
    for (size_t i = 0; i < kLengthBytes; ++i) {
        // Low byte first whatever the machine's byte order: 300 is stored as 44, 1, 0, 0, and
        // DecodeLength gives back 44 + 1 * 256.
        field[i] = static_cast<uint8_t>(length >> (kBitsPerByte * i));
    }
    return field;
}

uint32_t DecodeLength(const LengthField& field) {
    uint32_t length = 0;
    for (size_t i = 0; i < kLengthBytes; ++i) {
        length |= static_cast<uint32_t>(field[i]) << (kBitsPerByte * i);
    }
    return length;
}

}  // namespace

int ZelStream::WriteBlock(const void* bytes, uint32_t length) {
    const LengthField field = EncodeLength(length);
    int result = Write(field.data(), kLengthBytes);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    result = Write(bytes, length);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    return ZelResult::kOk;
}

int ZelStream::ReadBlock(ZelMemBuffer& buffer) {
    LengthField field{};
    int result = Read(field.data(), kLengthBytes);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    const uint32_t length = DecodeLength(field);
    // Resize keeps a created buffer's name and spare storage, while Create starts afresh. Either
    // way the buffer has its new size before the bytes arrive, so a failure of the Read below
    // leaves that size in place.
    result = buffer.IsCreated() ? buffer.Resize(length) : buffer.Create(length);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    result = Read(buffer.GetData(), length);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
    }
    return result;
}

int ZelStream::ReadString(std::string& text) {
    ZelMemBuffer block;
    // The U selects the size overload; a plain 0 would be ambiguous with Create(const char*).
    block.Create(0U);
    const int result = ReadBlock(block);
    if (result < 0) {
        ZelReportError(result, kModule, __LINE__);
        return result;
    }
    const uint8_t* begin = block.GetData();
    const uint8_t* end = begin + block.GetSize();
    // The size is tested first because end[-1] would lie before the start of an empty block.
    if (block.GetSize() == 0 || end[-1] != 0) {
        return ZelResult::kStreamMismatch;
    }
    // The text ends at the first zero, so the bytes a, 0, b, 0 give "a". The check above
    // guarantees that find meets one.
    text.assign(begin, std::find(begin, end, 0));
    return ZelResult::kOk;
}
