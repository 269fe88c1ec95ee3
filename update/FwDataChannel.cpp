#include "update/FwDataChannel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "catalog/FunctionCatalog.h"
#include "uecp/CuecpMessageHandler.h"
#include "update/FwDeviceItems.h"

namespace {

using CUECP::CuecpFunction;
using CUECP::CuecpParam;

// Positions of the "ZEL_DATA" parameters, in both directions.
constexpr int32_t kParamAddress = 0;
constexpr int32_t kParamDataId = 1;
constexpr int32_t kParamOffset = 2;
constexpr int32_t kParamLength = 3;
constexpr int32_t kParamData = 4;
constexpr int32_t kDataParamCount = 5;

constexpr uint32_t kItemAddress = 0;
constexpr uint32_t kRebootParam = 0;
constexpr ResultCode kNoPostFunction = -1;

void SetRequestHead(CuecpFunction& function, uint32_t data_id, int32_t offset, int32_t length) {
    const auto& params = function.GetOutParams();
    params.GetAt(kParamAddress)->SetLong(kItemAddress);
    params.GetAt(kParamDataId)->SetLong(data_id);
    params.GetAt(kParamOffset)->SetLong(static_cast<uint32_t>(offset));
    params.GetAt(kParamLength)->SetByte(static_cast<uint32_t>(length));
}

}  // namespace

ResultCode WriteDataItem(CUECP::MessageHandler& handler, uint32_t data_id, const uint8_t* data,
                         int32_t length) {
    const std::unique_ptr<CuecpFunction> function =
        CUECP::CreateFunction(CUECP::FunctionCode::kZelData, CUECP::FunctionType::Set);
    if (function == nullptr) {
        return Result::kInvalidParameter;
    }
    const std::lock_guard<CUECP::MessageHandler> request_lock(handler);
    ResultCode result = Result::kOk;
    int32_t sent = 0;
    do {
        const int32_t piece = std::min(length - sent, kMaxDataPieceBytes);
        SetRequestHead(*function, data_id, sent, piece);
        // An empty piece is refused here, so "data" keeps the catalog's value.
        function->GetOutParams().GetAt(kParamData)->SetBytes(data + sent, piece);
        result = handler.Execute(function.get());
        if (result != Result::kOk) {
            break;
        }
        sent += piece;
    } while (sent < length);
    return result;
}

ResultCode ReadDataItem(CUECP::MessageHandler& handler, uint32_t data_id, uint8_t* buffer,
                        int32_t buffer_length, int32_t& count) {
    count = 0;
    const std::unique_ptr<CuecpFunction> function =
        CUECP::CreateFunction(CUECP::FunctionCode::kZelData, CUECP::FunctionType::Get);
    if (function == nullptr) {
        return Result::kInvalidParameter;
    }
    const std::lock_guard<CUECP::MessageHandler> request_lock(handler);
    // Every request asks for the whole buffer, so a full answer completes the item and one
    // exchange normally does it.
    for (;;) {
        SetRequestHead(*function, data_id, count, buffer_length & 0xFF);
        const ResultCode result = handler.Execute(function.get());
        if (result != Result::kOk) {
            return result;
        }
        const auto& answer = function->GetRetParams();
        // The address, data id and offset an answer carries are the device's to fill: only its
        // shape decides.
        // device-fields: data.shape (five parameters, the length byte the data's size and at
        // most what was asked), data.echoed (never compared).
        if (answer.Count() != kDataParamCount) {
            return Result::kUnexpectedSize;
        }
        const int32_t n = answer.GetAt(kParamLength)->GetByte();
        const CuecpParam* bytes = answer.GetAt(kParamData);
        if (bytes->GetSize() != n || n > buffer_length - count) {
            return Result::kUnexpectedSize;
        }
        if (n > 0) {
            std::memcpy(buffer + count, bytes->GetData(), static_cast<size_t>(n));
        }
        count += n;
        // device-fields: data.short: a shorter answer is the whole item.
        if (count == buffer_length || n < buffer_length) {
            return Result::kOk;
        }
    }
}

ResultCode PostRebootMessage(CUECP::MessageHandler& handler) {
    const std::unique_ptr<CuecpFunction> function =
        CUECP::CreateFunction(CUECP::FunctionCode::kZelPostMessage, CUECP::FunctionType::Set);
    if (function == nullptr) {
        return kNoPostFunction;
    }
    const auto& params = function->GetOutParams();
    CuecpFunction::FindParam("address", params)->SetLong(kItemAddress);
    CuecpFunction::FindParam("message_id", params)->SetLong(MSG_ID_REBOOT);
    CuecpFunction::FindParam("param1", params)->SetLong(kRebootParam);
    CuecpFunction::FindParam("param2", params)->SetLong(kRebootParam);
    return handler.Execute(function.get());
}
