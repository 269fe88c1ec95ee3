// Hexadecimal byte text as typed or stored: FromHexText either refuses it and leaves the
// buffer alone, or reads bytes whose text form reads back to the same bytes.
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "uecp/core/ByteBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const char separator = static_cast<char>(input.TakeByte());
    const std::string_view text = input.Rest();

    const uint8_t kept[] = {0x5A, 0xA5};
    ByteBuffer buffer(2, kept);
    const ByteBuffer before = buffer;
    if (!buffer.FromHexText(text, separator)) {
        if (!(buffer == before)) {
            std::abort();
        }
        return 0;
    }
    const std::string again = buffer.ToHexText(separator);
    ByteBuffer reread;
    if (!reread.FromHexText(again, separator) || !(reread == buffer)) {
        std::abort();
    }
    return 0;
}
