#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/FunctionType.h"
#include "catalog/ParamList.h"
#include "catalog/Persistant.h"
#include "uecp/core/ByteBuffer.h"
#include "uecp/core/ResultCode.h"

namespace CUECP {

// One call of a device function reached through the maker's UECP message: its code, kind,
// addressing, request parameters (out) and answer parameters (ret). Not locked; used by one
// thread at a time.
class CuecpFunction : public Persistant {
public:
    static constexpr std::string_view kXmlName = "CUECP_Function";
    static constexpr uint8_t kInvalidMec = 0xFF;
    static constexpr uint8_t kDefaultReturnOffset = 7;

    explicit CuecpFunction(uint8_t mec = kInvalidMec, FunctionType type = FunctionType::Get,
                           uint8_t return_offset = kDefaultReturnOffset, bool device_specific = false,
                           uint16_t uecp_address = 0);
    ~CuecpFunction() override;
    CuecpFunction(const CuecpFunction&) = delete;
    CuecpFunction& operator=(const CuecpFunction&) = delete;

    std::string_view GetXmlName() const override { return kXmlName; }
    std::unique_ptr<XmlNode> ToXml() const override;
    // Replaces the whole function from the node. A parameter element that does not read ends
    // the reading with false; the parameters read before it stay.
    bool FromXml(const XmlNode* node) override;

    // Deletes every parameter, stores the header values, last_result := Result::kOk.
    void Reset(uint8_t mec, FunctionType type, uint8_t return_offset = kDefaultReturnOffset,
               bool device_specific = false, uint16_t uecp_address = 0);

    uint8_t GetMec() const { return mec_; }
    FunctionType GetType() const { return type_; }
    uint8_t GetReturnOffset() const { return return_offset_; }
    bool IsDeviceSpecific() const { return device_specific_; }
    uint16_t GetUecpAddress() const { return uecp_address_; }
    ResultCode GetLastResult() const { return last_result_; }
    void SetLastResult(ResultCode result) { last_result_ = result; }
    // A known code and a type of set or get.
    bool IsExecutable() const;

    ParamList& GetOutParams() { return out_params_; }
    const ParamList& GetOutParams() const { return out_params_; }
    ParamList& GetRetParams() { return ret_params_; }
    const ParamList& GetRetParams() const { return ret_params_; }

    // "<type>_<catalog name>", such as get_COMMON_INFO.
    std::string GetName() const;

    // Each gives the new parameter, or null when the list holds the name already (any case),
    // or when the default text is refused. A typed add ignores the limits of fixed-size types.
    CuecpParam* AddOutParam(std::string_view name, std::string_view type_name,
                            std::optional<std::string_view> default_text, int32_t max_length,
                            int32_t min_length);
    CuecpParam* AddOutParamOfType(std::string_view name, ParamType type,
                                  std::optional<std::string_view> default_text, int32_t max_length,
                                  int32_t min_length);
    // A byte parameter with options; null when the options text is refused. A refused default
    // text leaves the parameter without value.
    CuecpParam* AddOutOptionParam(std::string_view name, std::string_view options,
                                  std::optional<std::string_view> default_text);
    CuecpParam* AddRetParam(std::string_view name, std::string_view type_name, int32_t max_length,
                            int32_t min_length);
    CuecpParam* AddRetParamOfType(std::string_view name, ParamType type, int32_t max_length,
                                  int32_t min_length);
    CuecpParam* AddRetOptionParam(std::string_view name, std::string_view options);

    // The first parameter of list whose name matches without regard to case, or null.
    static CuecpParam* FindParam(std::string_view name, const ParamList& list);

    // The request body: out_params in wire order.
    ByteBuffer BuildRequestBody() const;
    // Decodes the answer bytes that follow the return offset into ret_params: Result::kOk,
    // Result::kUnexpectedSize or Result::kInvalidParameter.
    ResultCode DecodeAnswer(const uint8_t* data, int32_t size);

private:
    static CuecpParam* AddTyped(ParamList& list, std::string_view name, ParamType type,
                                std::optional<std::string_view> default_text, int32_t max_length,
                                int32_t min_length);
    static CuecpParam* AddWithOptions(ParamList& list, std::string_view name, std::string_view options,
                                      std::optional<std::string_view> default_text);
    // Reads every child of the list element into a new parameter; false at the first failure.
    static bool ReadParams(const XmlNode* list_node, ParamList& list);

    uint8_t return_offset_ = kDefaultReturnOffset;
    bool device_specific_ = false;
    uint16_t uecp_address_ = 0;
    uint8_t mec_ = kInvalidMec;
    FunctionType type_ = FunctionType::Get;
    ResultCode last_result_ = Result::kOk;
    ParamList out_params_;
    ParamList ret_params_;
};

}  // namespace CUECP
