/*
 * Builds, converts and edits the serial line-settings block. A text definition is split at spaces,
 * and each key=value pair goes through ApplySetting into a working copy that replaces the caller's
 * block only when the whole text was accepted. ToBytes and FromBytes walk the same field order
 * with a moving pointer, so a change to one needs the same change in the other. The flow functions
 * at the end translate between the flag bits and the three choices of SerialFlow.
 */
#include "io/SerialDcb.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

constexpr size_t kDefinitionChars = 40;  // the default definition is formatted into this many

// Writes the low bytes of value, lowest first, and leaves out just past them, so that calls can be
// chained. 9600 is 0x2580 and becomes 80 25 00 00 in four bytes.
void PutLittleEndian(uint8_t*& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        *out++ = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The width comes from the type of the field, so changing a field's type changes how far in moves
// and shifts everything read after it.
template <typename T>
void GetLittleEndian(const uint8_t*& in, T& value) {
    uint32_t result = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        result |= static_cast<uint32_t>(*in++) << (8 * i);
    }
    value = static_cast<T>(result);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Accepts decimal digits only, and the whole text must be used up: "96x", "+96", an empty text and
// a number above 32 bits all fail. value may already hold 96 after "96x", so callers must not use
// it on false.
bool ParseUnsigned(std::string_view text, uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseParity(std::string_view text, uint8_t& parity) {
    static constexpr std::array<std::pair<char, uint8_t>, 5> kLetters = {{{'n', SerialDcb::kParityNone},
                                                                          {'o', SerialDcb::kParityOdd},
                                                                          {'e', SerialDcb::kParityEven},
                                                                          {'m', SerialDcb::kParityMark},
                                                                          {'s', SerialDcb::kParitySpace}}};
    if (text.size() != 1) {
        return false;
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    for (const auto& [candidate, code] : kLetters) {
        if (candidate == letter) {
            parity = code;
            return true;
        }
    }
    return false;
}

bool ParseStopBits(std::string_view text, uint8_t& stop_bits) {
    if (text == "1") {
        stop_bits = SerialDcb::kOneStopBit;
    } else if (text == "1.5") {
        stop_bits = SerialDcb::kOne5StopBits;
    } else if (text == "2") {
        stop_bits = SerialDcb::kTwoStopBits;
    } else {
        return false;
    }
    return true;
}

// Writes one setting into dcb. Keys match in any case, and a refused value leaves the field as it
// was. Baud takes any rate but 0 here; whether the tty supports it is decided later, in
// SerialDcbToTermios.
bool ApplySetting(std::string_view key, std::string_view value, SerialDcb& dcb) {
    constexpr uint32_t kMinDataBits = 5;
    constexpr uint32_t kMaxDataBits = 8;
    uint32_t number = 0;
    if (EqualsIgnoringCase(key, "baud")) {
        if (!ParseUnsigned(value, number) || number == 0) {
            return false;
        }
        dcb.baud_rate = number;
        return true;
    }
    if (EqualsIgnoringCase(key, "data")) {
        if (!ParseUnsigned(value, number) || number < kMinDataBits || number > kMaxDataBits) {
            return false;
        }
        dcb.byte_size = static_cast<uint8_t>(number);
        return true;
    }
    if (EqualsIgnoringCase(key, "parity")) {
        if (!ParseParity(value, dcb.parity)) {
            return false;
        }
        // The check flag follows the parity letter in both directions, so a later parity=N also
        // clears a flag left by an earlier parity=E.
        if (dcb.parity == SerialDcb::kParityNone) {
            dcb.flags &= ~SerialDcb::kFlagParityCheck;
        } else {
            dcb.flags |= SerialDcb::kFlagParityCheck;
        }
        return true;
    }
    if (EqualsIgnoringCase(key, "stop")) {
        return ParseStopBits(value, dcb.stop_bits);
    }
    return false;
}

}  // namespace

// The field widths must add up to kBytes: three of 4 bytes, three of 2, eight single bytes and a
// last one of 2 make 28.
ByteBuffer SerialDcb::ToBytes() const {
    ByteBuffer bytes(kBytes);
    uint8_t* out = bytes.Data();
    PutLittleEndian(out, length, 4);
    PutLittleEndian(out, baud_rate, 4);
    PutLittleEndian(out, flags, 4);
    PutLittleEndian(out, reserved, 2);
    PutLittleEndian(out, xon_limit, 2);
    PutLittleEndian(out, xoff_limit, 2);
    for (const uint8_t byte :
         {byte_size, parity, stop_bits, xon_char, xoff_char, error_char, eof_char, evt_char}) {
        *out++ = byte;
    }
    PutLittleEndian(out, reserved1, 2);
    return bytes;
}

// The size test comes before the first read, so the field reads below stay within the 28 bytes and
// a refused buffer changes nothing.
bool SerialDcb::FromBytes(const ByteBuffer& bytes) {
    if (bytes.Size() != kBytes) {
        return false;
    }
    const uint8_t* in = bytes.Data();
    GetLittleEndian(in, length);
    GetLittleEndian(in, baud_rate);
    GetLittleEndian(in, flags);
    GetLittleEndian(in, reserved);
    GetLittleEndian(in, xon_limit);
    GetLittleEndian(in, xoff_limit);
    for (uint8_t* field :
         {&byte_size, &parity, &stop_bits, &xon_char, &xoff_char, &error_char, &eof_char, &evt_char}) {
        *field = *in++;
    }
    GetLittleEndian(in, reserved1);
    return true;
}

bool BuildSerialDcb(std::string_view definition, SerialDcb& dcb) {
    // Settings go into a copy, so "baud=19200 data=9" fails at data without leaving the new rate
    // in dcb.
    SerialDcb built = dcb;
    size_t pos = 0;
    bool any = false;
    while (pos < definition.size()) {
        if (definition[pos] == ' ') {
            ++pos;
            continue;
        }
        // The last setting has no space after it; find then returns npos, which min turns into the
        // end of the text.
        const size_t end = std::min(definition.find(' ', pos), definition.size());
        const std::string_view setting = definition.substr(pos, end - pos);
        const size_t equals = setting.find('=');
        // A setting without '=' is refused, so "baud = 9600" fails at "baud". When a key is given
        // twice, the later value wins.
        if (equals == std::string_view::npos ||
            !ApplySetting(setting.substr(0, equals), setting.substr(equals + 1), built)) {
            return false;
        }
        any = true;
        pos = end;
    }
    // An empty or blank definition counts as a failure, not as a definition that changes nothing.
    if (!any) {
        return false;
    }
    built.flags |= SerialDcb::kFlagBinary;
    dcb = built;
    return true;
}

bool BuildDefaultSerialDcb(uint32_t baud_rate, SerialDcb& dcb) {
    dcb = SerialDcb{};
    dcb.length = SerialDcb::kBytes;
    std::array<char, kDefinitionChars> definition{};
    const int length =
        std::snprintf(definition.data(), definition.size(), "baud=%u parity=N data=8 stop=1", baud_rate);
    if (length <= 0) {
        return false;
    }
    // snprintf returns the length the full text would need, so the clamp keeps the view inside the
    // array. The fixed part has 28 characters and a 32-bit rate at most 10 digits, so 38
    // characters and the terminator fit in 40.
    const size_t used = std::min(static_cast<size_t>(length), definition.size() - 1);
    return BuildSerialDcb(std::string_view(definition.data(), used), dcb);
}

// The success flag is dropped here: for rate 0 the caller gets a block with only its length set,
// which SerialDcbToTermios refuses.
SerialDcb DefaultSerialDcb(uint32_t baud_rate) {
    SerialDcb dcb;
    BuildDefaultSerialDcb(baud_rate, dcb);
    return dcb;
}

namespace {

constexpr uint8_t kXon = 0x11;   // DC1
constexpr uint8_t kXoff = 0x13;  // DC3
constexpr uint32_t kFlowFlags =
    SerialDcb::kFlagOutX | SerialDcb::kFlagInX | SerialDcb::kFlagOutxCtsFlow | SerialDcb::kFlagOutxDsrFlow;

// Both bits of the field are cleared before the new value goes in. Setting handshake (2) over
// enable (1) by OR alone would give 3, which is toggle.
void SetControl(SerialDcb& dcb, uint32_t shift, uint32_t value) {
    dcb.flags = (dcb.flags & ~(SerialDcb::kControlMask << shift)) | (value << shift);
}

}  // namespace

// XON/XOFF is tested first, so a block with both software and CTS flow reports kXonXoff. One
// direction of XON/XOFF is enough, and DSR flow alone reports kNone.
SerialFlow SerialFlowOf(const SerialDcb& dcb) {
    if ((dcb.flags & (SerialDcb::kFlagOutX | SerialDcb::kFlagInX)) != 0) {
        return SerialFlow::kXonXoff;
    }
    if ((dcb.flags & SerialDcb::kFlagOutxCtsFlow) != 0 || dcb.RtsControl() == SerialDcb::kControlHandshake) {
        return SerialFlow::kHardware;
    }
    return SerialFlow::kNone;
}

void ApplySerialFlow(SerialFlow flow, SerialDcb& dcb) {
    dcb.flags &= ~kFlowFlags;
    // Handshake on DTR or RTS is itself flow control, so it has to go with the flags. The line
    // falls back to enabled, while disable and toggle stay as they are.
    if (dcb.DtrControl() == SerialDcb::kControlHandshake) {
        SetControl(dcb, SerialDcb::kDtrControlShift, SerialDcb::kControlEnable);
    }
    if (dcb.RtsControl() == SerialDcb::kControlHandshake) {
        SetControl(dcb, SerialDcb::kRtsControlShift, SerialDcb::kControlEnable);
    }
    switch (flow) {
        case SerialFlow::kXonXoff:
            dcb.flags |= SerialDcb::kFlagOutX | SerialDcb::kFlagInX;
            if (dcb.xon_char == dcb.xoff_char) {  // no usable pair yet
                dcb.xon_char = kXon;
                dcb.xoff_char = kXoff;
            }
            break;
        case SerialFlow::kHardware:
            dcb.flags |= SerialDcb::kFlagOutxCtsFlow;
            // This replaces whatever RTS control was set, including disable and toggle.
            SetControl(dcb, SerialDcb::kRtsControlShift, SerialDcb::kControlHandshake);
            break;
        case SerialFlow::kNone:
            break;
    }
}
