/*
 * Holds one device function: its code and type, the parameters to send and the parameters expected
 * back. The public Add methods all end in AddTyped or AddWithOptions, which refuse duplicate
 * names. For an exchange, BuildRequestBody encodes the out parameters and DecodeAnswer later fills
 * the return parameters from the received bytes. ToXml and FromXml save and restore the same
 * state, and Reset is the common starting point of construction and loading.
 */
#include "catalog/CuecpFunction.h"

#include <cstdio>

#include "catalog/FunctionNames.h"
#include "catalog/ParamCodec.h"
#include "catalog/xml/TextCompare.h"

namespace CUECP {

namespace {

constexpr std::string_view kName = "name";
constexpr std::string_view kType = "type";
constexpr std::string_view kMec = "mec";
constexpr std::string_view kReturnOffset = "return_offset";
constexpr std::string_view kDeviceSpecific = "device_specific";
constexpr std::string_view kUecpAddress = "uecp_address";
constexpr std::string_view kOutParams = "out_params";
constexpr std::string_view kRetParams = "ret_params";
constexpr int32_t kByteMask = 0xFF;
constexpr int32_t kWordMask = 0xFFFF;

// Writes two lower-case hexadecimal digits, so 10 becomes "0x0a"; with the terminator that takes 5
// of the 8 characters.
std::string FormatMec(uint8_t mec) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%.2x", mec);
    return text;
}

}  // namespace

CuecpFunction::CuecpFunction(uint8_t mec, FunctionType type, uint8_t return_offset, bool device_specific,
                             uint16_t uecp_address) {
    Reset(mec, type, return_offset, device_specific, uecp_address);
}

CuecpFunction::~CuecpFunction() = default;

// Empties both lists, so parameter pointers obtained from earlier Add or Find calls must not be
// used afterwards. The last result goes back to kOk, so nothing from a previous use remains.
void CuecpFunction::Reset(uint8_t mec, FunctionType type, uint8_t return_offset, bool device_specific,
                          uint16_t uecp_address) {
    out_params_.Clear();
    ret_params_.Clear();
    mec_ = mec;
    type_ = type;
    return_offset_ = return_offset;
    device_specific_ = device_specific;
    uecp_address_ = uecp_address;
    last_result_ = Result::kOk;
}

// Both conditions matter after FromXml, which takes code and type from text and does not itself
// refuse a function that cannot be executed.
bool CuecpFunction::IsExecutable() const {
    return mec_ != kInvalidMec && (type_ == FunctionType::Set || type_ == FunctionType::Get);
}

std::string CuecpFunction::GetName() const {
    std::string name(GetFunctionTypeName(type_));
    name.push_back('_');
    name += GetFunctionName(mec_);
    return name;
}

// Returns null and leaves the list unchanged when the name is already present, compared without
// regard to case, or when the default text is refused. On success the list holds the parameter and
// the returned pointer is only for further setup; the caller must not delete it.
CuecpParam* CuecpFunction::AddTyped(ParamList& list, std::string_view name, ParamType type,
                                    std::optional<std::string_view> default_text, int32_t max_length,
                                    int32_t min_length) {
    if (FindParam(name, list) != nullptr) {
        return nullptr;
    }
    // The unique_ptr keeps the parameter until it is in the list, so the early return on a refused
    // default frees it.
    auto param = std::make_unique<CuecpParam>(std::string(name), type, max_length, min_length, false);
    if (default_text && param->SetText(*default_text) != ParamResult::Ok) {
        return nullptr;
    }
    list.Add(param.get());
    return param.release();
}

// Works like AddTyped for a byte parameter with named options, but is more lenient about the
// default: refused options give null, while a refused default still adds the parameter.
CuecpParam* CuecpFunction::AddWithOptions(ParamList& list, std::string_view name, std::string_view options,
                                          std::optional<std::string_view> default_text) {
    if (FindParam(name, list) != nullptr) {
        return nullptr;
    }
    auto param =
        std::make_unique<CuecpParam>(std::string(name), ParamType::Byte, CuecpParam::kNoLimit, 0, false);
    // The options have to be set before the default text, which is then read against them.
    if (!param->SetOptions(options)) {
        return nullptr;
    }
    list.Add(param.get());
    CuecpParam* added = param.release();
    if (default_text) {
        added->SetText(*default_text);  // a refused default leaves the parameter without value
    }
    return added;
}

CuecpParam* CuecpFunction::AddOutParam(std::string_view name, std::string_view type_name,
                                       std::optional<std::string_view> default_text, int32_t max_length,
                                       int32_t min_length) {
    return AddTyped(out_params_, name, GetParamTypeCode(type_name), default_text, max_length, min_length);
}

CuecpParam* CuecpFunction::AddOutParamOfType(std::string_view name, ParamType type,
                                             std::optional<std::string_view> default_text, int32_t max_length,
                                             int32_t min_length) {
    return AddTyped(out_params_, name, type, default_text, max_length, min_length);
}

CuecpParam* CuecpFunction::AddOutOptionParam(std::string_view name, std::string_view options,
                                             std::optional<std::string_view> default_text) {
    return AddWithOptions(out_params_, name, options, default_text);
}

// Return parameters take no default text, since their values come from the decoded answer.
CuecpParam* CuecpFunction::AddRetParam(std::string_view name, std::string_view type_name, int32_t max_length,
                                       int32_t min_length) {
    return AddTyped(ret_params_, name, GetParamTypeCode(type_name), std::nullopt, max_length, min_length);
}

CuecpParam* CuecpFunction::AddRetParamOfType(std::string_view name, ParamType type, int32_t max_length,
                                             int32_t min_length) {
    return AddTyped(ret_params_, name, type, std::nullopt, max_length, min_length);
}

CuecpParam* CuecpFunction::AddRetOptionParam(std::string_view name, std::string_view options) {
    return AddWithOptions(ret_params_, name, options, std::nullopt);
}

// A linear search that ignores case and returns the first match, or null. It is handed the list,
// so the same name may occur once among the out parameters and once among the return parameters.
CuecpParam* CuecpFunction::FindParam(std::string_view name, const ParamList& list) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (xml::EqualsNoCase(list.GetAt(i)->GetName(), name)) {
            return list.GetAt(i);
        }
    }
    return nullptr;
}

// Encodes the values as they stand at the time of the call, so they have to be set beforehand.
ByteBuffer CuecpFunction::BuildRequestBody() const {
    return EncodeParams(out_params_);
}

ResultCode CuecpFunction::DecodeAnswer(const uint8_t* data, int32_t size) {
    return DecodeParams(ret_params_, data, size);
}

std::unique_ptr<XmlNode> CuecpFunction::ToXml() const {
    auto node = std::make_unique<XmlNode>(std::string(kXmlName), std::string());
    // The name is written for readers only: FromXml does not read it back, as GetName derives it
    // from type and code.
    node->SetAttribute(kName, GetName());
    node->SetAttribute(kType, GetFunctionTypeName(type_));
    node->SetAttribute(kMec, FormatMec(mec_));
    node->SetAttributeInt(kReturnOffset, return_offset_);
    node->SetAttributeInt(kDeviceSpecific, device_specific_ ? 1 : 0);
    node->SetAttributeInt(kUecpAddress, uecp_address_);
    // Both list nodes are created even when there are no parameters to put in them.
    XmlNode* out_node = node->AddChild(std::string(kOutParams), std::string());
    XmlNode* ret_node = node->AddChild(std::string(kRetParams), std::string());
    for (int32_t i = 0; i < out_params_.Count(); ++i) {
        // release() hands the child over to the node, which is responsible for it from then on.
        out_node->AppendChild(out_params_.GetAt(i)->ToXml().release());
    }
    for (int32_t i = 0; i < ret_params_.Count(); ++i) {
        ret_node->AppendChild(ret_params_.GetAt(i)->ToXml().release());
    }
    return node;
}

// A missing list node counts as an empty list and succeeds. When a child cannot be read the
// function stops there, and the parameters read before it stay in the list.
bool CuecpFunction::ReadParams(const XmlNode* list_node, ParamList& list) {
    if (list_node == nullptr) {
        return true;
    }
    for (int32_t i = 0; i < list_node->GetChildCount(); ++i) {
        // The empty name and the binary type are placeholders until FromXml fills in the
        // parameter.
        auto param =
            std::make_unique<CuecpParam>(std::string(), ParamType::Binary, CuecpParam::kNoLimit, 0, false);
        if (!param->FromXml(list_node->GetChild(i))) {
            return false;
        }
        list.Add(param.release());
    }
    return true;
}

// A null node or one with another name is refused before Reset, so the object keeps its state.
// After a later failure the old content is gone and the new one may be partial, so the object
// should not be used when this returns false.
bool CuecpFunction::FromXml(const XmlNode* node) {
    if (node == nullptr || !xml::EqualsNoCase(node->GetName(), kXmlName)) {
        return false;
    }
    Reset(kInvalidMec, FunctionType::Get);
    type_ = ParseFunctionType(node->GetAttribute(kType, ""));
    mec_ = ParseFunctionCode(node->GetAttribute(kMec, ""));
    // The mask keeps the low 8 bits, so 257 is stored as 1. A missing attribute gives the default
    // offset.
    return_offset_ =
        static_cast<uint8_t>(node->GetAttributeInt(kReturnOffset, kDefaultReturnOffset) & kByteMask);
    device_specific_ = node->GetAttributeInt(kDeviceSpecific, 0) != 0;
    uecp_address_ = static_cast<uint16_t>(node->GetAttributeInt(kUecpAddress, 0) & kWordMask);
    // When the out parameters fail, the return parameters are not read at all.
    return ReadParams(node->FindChild(kOutParams), out_params_) &&
           ReadParams(node->FindChild(kRetParams), ret_params_);
}

}  // namespace CUECP
