/*
 * Turns a catalog function into one maker-specific command and its answer back into values.
 * Execute goes through ExecuteFunction to CallFunction, which builds header and body, hands the
 * message to the base class's SendMessage and copies out the result bytes; MakerAnswerMatches,
 * supplied through WaitAnswer, decides which frame is the answer. A device-specific call made
 * while the device type is unknown first runs a nested CallFunction for the identity, whose type
 * stays in device_type_ until Close. The lock held during CallFunction keeps both exchanges
 * together.
 */
#include "uecp/CuecpMessageHandler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "catalog/FunctionNames.h"
#include "catalog/FunctionType.h"

namespace CUECP {

namespace {

constexpr int kBitsPerByte = 8;
constexpr uint16_t kLowByteMask = 0xFF;

// device-fields: answer.header, frame.mfl, frame.crc: a whole frame whose header echoes the
// request; MEL is not read (answer.mel).
bool MakerAnswerMatches(const UECPMessage& message, const FrameData& frame) {
    // These checks must come first: the header bytes are indexed below without any further bounds
    // check.
    if (!frame.crc_ok || !frame.complete || frame.Size() < Uecp::kMakerHeaderLength) {
        return false;
    }
    const uint8_t* bytes = frame.Data();
    // The answer's type is read high byte first, unlike the request's.
    const bool type_matches = message.answer_type == 0 ||
                              (bytes[Uecp::kMakerOffsetType] == (message.answer_type >> kBitsPerByte) &&
                               bytes[Uecp::kMakerOffsetType + 1] == (message.answer_type & kLowByteMask));
    return type_matches && bytes[0] == message.answer_mec &&
           bytes[Uecp::kMakerOffsetAnswerFlag] == message.answer_flag &&
           bytes[Uecp::kMakerOffsetDeviceSpecific] == message.answer_device_specific &&
           bytes[Uecp::kMakerOffsetFunction] == message.answer_code;
}

}  // namespace

MessageHandler::~MessageHandler() {
    // A virtual call made in a destructor goes no deeper than this class, so a derived class that
    // overrides Close has to call its own version from its own destructor.
    MessageHandler::Close(true);
}

void MessageHandler::Close(bool immediate) {
    UECPMessageHandler::Close(immediate);
    // The next connection may reach another device, so zero makes EnsureDeviceType ask again.
    device_type_ = 0;
}

ResultCode MessageHandler::WaitAnswer(UECPMessage& message) {
    // The predicate compares against the message's answer_ fields, so they must be set before the
    // message is sent, as CallFunction does.
    return WaitMatchingAnswer(message, MakerAnswerMatches);
}

ResultCode MessageHandler::ReadSerialNumber(std::string& text, uint16_t address) {
    std::array<uint8_t, kSerialNumberBytes> reply{};
    int32_t capacity = kSerialNumberBytes;
    const ResultCode result = CallFunction(FunctionCode::kSerialNo, nullptr, 0, reply.data(), &capacity,
                                           CuecpFunction::kDefaultReturnOffset, false, address);
    if (result != Result::kOk) {
        return result;
    }
    // device-fields: serialfn.text: up to ten bytes, cut at the first NUL; names no device.
    const auto* first = reinterpret_cast<const char*>(reply.data());
    // A full ten-byte answer has no terminator, so the search is bounded by the bytes received:
    // five bytes without a zero give five characters.
    text.assign(first, strnlen(first, static_cast<size_t>(capacity)));
    return Result::kOk;
}

ResultCode MessageHandler::Execute(CuecpFunction* function) {
    if (function == nullptr) {
        return Result::kInvalidParameter;
    }
    const ResultCode result = ExecuteFunction(*function);
    // Refusals made before anything is sent are stored too, so the last result never keeps the
    // value of an earlier call.
    function->SetLastResult(result);
    return result;
}

ResultCode MessageHandler::ExecuteFunction(CuecpFunction& function) {
    const FunctionType type = function.GetType();
    if (function.GetMec() == CuecpFunction::kInvalidMec ||
        (type != FunctionType::Set && type != FunctionType::Get)) {
        return Result::kInvalidParameter;
    }
    const ByteBuffer body = function.BuildRequestBody();
    if (type == FunctionType::Set) {
        // Without a reply buffer the answer flag goes out as 0, so success here means only that
        // SendMessage succeeded; no maker-specific answer confirms the setting.
        return CallFunction(function.GetMec(), body.Data(), body.Size(), nullptr, nullptr, 0,
                            function.IsDeviceSpecific(), function.GetUecpAddress());
    }
    std::array<uint8_t, kReplyBytes> reply{};
    int32_t capacity = kReplyBytes;
    const ResultCode result =
        CallFunction(function.GetMec(), body.Data(), body.Size(), reply.data(), &capacity,
                     function.GetReturnOffset(), function.IsDeviceSpecific(), function.GetUecpAddress());
    if (result != Result::kOk) {
        return result;
    }
    // By now capacity no longer holds the buffer size but the number of bytes after the return
    // offset.
    return function.DecodeAnswer(reply.data(), capacity);
}

ResultCode MessageHandler::CallFunction(uint8_t code, const uint8_t* params, int32_t count, uint8_t* reply,
                                        int32_t* capacity, uint8_t return_offset, bool device_specific,
                                        uint16_t address) {
    // A longer body would need a message over 255 bytes: refuse it before anything is sent.
    if (count < 0 || count > kMaxBodyBytes || (count > 0 && params == nullptr)) {
        return Result::kInvalidParameter;
    }
    // One caller at a time, from learning the device type to the call's own exchange.
    const std::lock_guard<MyCriticalSection> exchange(*this);
    int32_t reply_capacity = 0;
    if (reply != nullptr && capacity != nullptr) {
        // A negative capacity counts as 0 and so requests no answer. Clearing the caller's value
        // here means that each later failure leaves it at 0; the parameter refusal above leaves it
        // untouched.
        reply_capacity = std::max(*capacity, 0);
        *capacity = 0;
    }
    const uint8_t answer_requested = reply_capacity > 0 ? 1 : 0;

    uint16_t type = Uecp::kGenericDeviceType;
    uint8_t specific_flag = 0;
    // EnsureDeviceType may come back into CallFunction on this thread while the lock is held, so
    // the lock has to allow re-entry. The nested call is not device-specific, which ends the
    // recursion after one level.
    if (device_specific) {
        const ResultCode known = EnsureDeviceType(address);
        if (known != Result::kOk) {
            return known;
        }
        type = device_type_;
        specific_flag = 1;
    }

    UECPMessage message;
    message.data[0] = Uecp::kMecMakerSpecific;
    message.data[Uecp::kMakerOffsetMel] = static_cast<uint8_t>(count + Uecp::kMakerMelBase);
    // The type goes out low byte first. Identification bytes 0x12, 0x34 are kept as 0x3412 and are
    // sent here as 0x12, 0x34 again.
    message.data[Uecp::kMakerOffsetType] = static_cast<uint8_t>(type & kLowByteMask);
    message.data[Uecp::kMakerOffsetType + 1] = static_cast<uint8_t>(type >> kBitsPerByte);
    message.data[Uecp::kMakerOffsetAnswerFlag] = answer_requested;
    message.data[Uecp::kMakerOffsetDeviceSpecific] = specific_flag;
    message.data[Uecp::kMakerOffsetFunction] = code;
    if (count > 0) {
        std::memcpy(message.data.data() + Uecp::kMakerHeaderLength, params, static_cast<size_t>(count));
    }
    // The largest body, 248 bytes, gives exactly 255 with the seven header bytes.
    message.length = count + Uecp::kMakerHeaderLength;
    message.address = address;
    message.expect_answer = answer_requested != 0;
    message.answer_mec = Uecp::kMecMakerSpecific;
    message.answer_code = code;
    message.answer_flag = answer_requested;
    message.answer_device_specific = specific_flag;
    // The identification query is sent before the device's type is known: any type answers it.
    const bool identification =
        answer_requested != 0 && code == FunctionCode::kCommonInfo && !device_specific;
    // Zero switches off only the type comparison in MakerAnswerMatches; the remaining header bytes
    // must still match.
    message.answer_type = identification ? 0 : type;

    const ResultCode sent = SendMessage(message);
    if (sent != Result::kOk) {
        return sent;
    }
    // If the exchange succeeds without an answer object, the caller gets kOk with *capacity still
    // 0.
    if (answer_requested != 0 && message.answer != nullptr) {
        const int32_t answer_size = message.answer->Size();
        // device-fields: answer.result-bytes: the header must be whole and the result fit.
        if (answer_size < return_offset || answer_size - return_offset > reply_capacity) {
            return Result::kUnexpectedSize;
        }
        // An answer of 12 bytes with a return offset of 7 yields 5 result bytes; an offset of 0
        // hands over the header as well, which QueryDeviceIdentity relies on.
        const int32_t result_bytes = answer_size - return_offset;
        if (result_bytes > 0) {
            std::memcpy(reply, message.answer->Data() + return_offset, static_cast<size_t>(result_bytes));
        }
        *capacity = result_bytes;
    }
    return Result::kOk;
}

ResultCode MessageHandler::EnsureDeviceType(uint16_t address) {
    if (!IsTransportOpen()) {
        return Result::kDeviceNotOpen;
    }
    // The transport is checked before this, so a type that is already known cannot hide a closed
    // connection.
    if (device_type_ != 0) {
        return Result::kOk;
    }
    return QueryDeviceIdentity(address);
}

ResultCode MessageHandler::QueryDeviceIdentity(uint16_t address) {
    std::array<uint8_t, kIdentityBytes> reply{};
    int32_t capacity = kIdentityBytes;
    const ResultCode result =
        CallFunction(FunctionCode::kCommonInfo, nullptr, 0, reply.data(), &capacity, 0, false, address);
    if (result != Result::kOk) {
        return result;
    }
    // device-fields: info.length: the whole answer, header included, is 43 bytes.
    if (capacity != kIdentityBytes) {
        return Result::kUnexpectedSize;
    }
    // Kept in arrival order: the low byte first, as requests send it.
    // device-fields: answer.header: the identification answer carries the device's own type.
    device_type_ = static_cast<uint16_t>(reply[Uecp::kMakerOffsetType] |
                                         (reply[Uecp::kMakerOffsetType + 1] << kBitsPerByte));
    return Result::kOk;
}

}  // namespace CUECP
