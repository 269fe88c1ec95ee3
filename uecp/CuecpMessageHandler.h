#pragma once

#include <cstdint>
#include <string>

#include "catalog/CuecpFunction.h"
#include "uecp/UECPMessageHandler.h"
#include "uecp/core/ResultCode.h"
#include "uecp/core/UECPMessage.h"
#include "uecp/core/UecpFrame.h"

namespace CUECP {

// Executes catalog functions on the device: one function call is one maker-specific command
// (MEC 0x2D) whose answer, for a "get" function, is decoded into the return parameters.
// The device's own type is learnt at the first device-specific call after Open (an exchange
// of its own, just before the call's) and forgotten at Close.
class MessageHandler : public UECPMessageHandler {
public:
    static constexpr int32_t kHandlerKind = 5;
    // A message holds 255 bytes, 7 of them the maker-specific header.
    static constexpr int32_t kMaxBodyBytes = UECPMessage::kMaxLength - Uecp::kMakerHeaderLength;
    static constexpr int32_t kReplyBytes = 512;    // result bytes a "get" function may receive
    static constexpr int32_t kIdentityBytes = 43;  // the whole identification answer
    static constexpr int32_t kSerialNumberBytes = 10;

    MessageHandler() = default;
    // Closes immediately.
    ~MessageHandler() override;

    int32_t HandlerKind() const override { return kHandlerKind; }
    // Closes as the base does and forgets the device type.
    void Close(bool immediate) override;
    // Matches a maker-specific answer: CRC good, complete, the seven header bytes as expected.
    ResultCode WaitAnswer(UECPMessage& message) override;
    // The device's serial number (at most 10 characters, cut at the first zero byte); the
    // text stays unchanged on failure.
    ResultCode ReadSerialNumber(std::string& text, uint16_t address) override;
    // Sends the function's request and, for a "get" function, decodes the answer into its
    // return parameters. kInvalidParameter for no function, code 0xFF, a kind other than "set" and "get", or
    // a request body over kMaxBodyBytes (nothing is sent then). The result is also stored in
    // the function's last result.
    virtual ResultCode Execute(CuecpFunction* function);

    // One maker-specific command with count parameter bytes (at most kMaxBodyBytes, else
    // kInvalidParameter and nothing is sent). With a reply buffer and *capacity above 0 an answer is
    // requested; on success *capacity holds the number of result bytes, those from return_offset on.
    ResultCode CallFunction(uint8_t code, const uint8_t* params, int32_t count, uint8_t* reply,
                            int32_t* capacity, uint8_t return_offset, bool device_specific, uint16_t address);
    // kDeviceNotOpen while the transport is not open, kOk when the type is known, else asks
    // the device.
    ResultCode EnsureDeviceType(uint16_t address);
    // Reads the identification answer (exactly kIdentityBytes, else
    // kUnexpectedSize) and keeps its type.
    ResultCode QueryDeviceIdentity(uint16_t address);
    // 0 until learnt.
    uint16_t GetDeviceType() const { return device_type_; }

private:
    ResultCode ExecuteFunction(CuecpFunction& function);

    uint16_t device_type_ = 0;
};

}  // namespace CUECP
