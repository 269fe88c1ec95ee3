/*
 * Holds the changeable state of a simulated device and fills the answers of get functions from it.
 * Store files the values of a set function under its code and key parameters, and Answer finds
 * them again under the same key. Functions about identity, clock, firmware, uptime and NVRAM are
 * answered from live state instead. Flashed versions wait in a map of their own until Booted makes
 * them current.
 */
#include "sim/DeviceSettings.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>

#include "catalog/FunctionCatalog.h"
#include "sim/DeviceDefaults.h"

namespace sim {
namespace {

using CUECP::CuecpFunction;
using CUECP::CuecpParam;
using CUECP::FunctionType;
using CUECP::ParamList;

namespace Code {
constexpr uint8_t kCommonInfo = CUECP::FunctionCode::kCommonInfo;
constexpr uint8_t kDate = 36;
constexpr uint8_t kSerialNo = CUECP::FunctionCode::kSerialNo;
constexpr uint8_t kFwVersion = 89;
constexpr uint8_t kLastReboot = 90;
constexpr uint8_t kUptime = 91;
constexpr uint8_t kNvramData = 98;
}  // namespace Code

constexpr std::string_view kMainImage = "ARM";
// Year bytes received count from here: 24 means 2024.
constexpr int32_t kYearBase = 2000;
constexpr int64_t kSecondsPerDay = 86400;
// The largest day count that fits the single byte of the uptime answer.
constexpr int32_t kMaxDays = 255;

bool IsKeyName(const ParamList& keys, const std::string& name) {
    return CuecpFunction::FindParam(name, keys) != nullptr;
}

// Fixed-length texts and byte fields go out at their full length.
void PadToFixedLength(CuecpParam& param) {
    if (param.IsVariableLength() || param.GetSize() >= param.GetMinLength()) {
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(param.GetMinLength()), 0);
    std::copy_n(param.GetData(), param.GetSize(), bytes.begin());
    param.SetBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A name the function does not return is ignored, and a text longer than the parameter's maximum
// is cut.
void SetText(CuecpFunction& function, std::string_view name, std::string_view text) {
    if (CuecpParam* param = CuecpFunction::FindParam(name, function.GetRetParams())) {
        param->SetBytes(reinterpret_cast<const uint8_t*>(text.data()),
                        std::min(static_cast<int32_t>(text.size()), param->GetMaxLength()));
        PadToFixedLength(*param);
    }
}

// Gives null for an unknown name. AnswerLiveFact uses the result without a test, so the names it
// passes must be return parameters of that function in the catalog.
CuecpParam* Ret(CuecpFunction& function, std::string_view name) {
    return CuecpFunction::FindParam(name, function.GetRetParams());
}

// Splits the time as UTC. tm_year counts from 1900 and tm_mon from 0, so January 2024 (124 and 0)
// becomes 24 and 1.
std::array<uint8_t, 6> DateTimeBytes(int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    return {static_cast<uint8_t>((parts.tm_year + 1900) % 100),
            static_cast<uint8_t>(parts.tm_mon + 1),
            static_cast<uint8_t>(parts.tm_mday),
            static_cast<uint8_t>(parts.tm_hour),
            static_cast<uint8_t>(parts.tm_min),
            static_cast<uint8_t>(parts.tm_sec)};
}

// The reverse of DateTimeBytes for the years 2000 to 2099, also in UTC: year byte 24 gives tm_year
// 124. It reads six bytes, so the caller must check the size first.
int64_t SecondsOf(const uint8_t* ymdhms) {
    std::tm parts{};
    parts.tm_year = kYearBase + ymdhms[0] - 1900;
    parts.tm_mon = ymdhms[1] - 1;
    parts.tm_mday = ymdhms[2];
    parts.tm_hour = ymdhms[3];
    parts.tm_min = ymdhms[4];
    parts.tm_sec = ymdhms[5];
    return static_cast<int64_t>(timegm(&parts));
}

}  // namespace

DeviceSettings::DeviceSettings(std::string serial_no, uint16_t device_type,
                               const std::map<std::string, uint32_t>& versions, IdentityFreedoms identity)
    : serial_no_(std::move(serial_no)),
      device_type_(device_type),
      identity_(std::move(identity)),
      firmware_versions_(DefaultFirmwareVersions()) {
    // Given versions replace the defaults image by image; images not named keep theirs, and new
    // names are added.
    for (const auto& [image, version] : versions) {
        firmware_versions_[image] = version;
    }
}

// Joins the raw bytes of the parameters in list order, without names or separators. Store has to
// build its key in the same order, or Answer will not find the record.
DeviceSettings::Key DeviceSettings::KeyOf(uint8_t code, const ParamList& key_params) {
    Key key{code, {}};
    for (int32_t i = 0; i < key_params.Count(); ++i) {
        const CuecpParam* param = key_params.GetAt(i);
        key.second.insert(key.second.end(), param->GetData(), param->GetData() + param->GetSize());
    }
    return key;
}

void DeviceSettings::Store(const CuecpFunction& set_function) {
    const uint8_t code = set_function.GetMec();
    const ParamList& values = set_function.GetOutParams();
    if (code == Code::kSerialNo) {
        if (const CuecpParam* param = CuecpFunction::FindParam("s/n", values)) {
            const std::string text(reinterpret_cast<const char*>(param->GetData()),
                                   static_cast<size_t>(param->GetSize()));
            // The field may be padded with zero bytes, so the text ends at the first one; without
            // any, find gives npos and the whole text stays.
            serial_no_ = text.substr(0, text.find('\0'));
            // A separate serial number for this function would hide the new one in Answer, so it
            // is updated too. info_serial_no is left alone and, where set, still shows in the
            // common info.
            if (identity_.function_serial_no) {
                identity_.function_serial_no = serial_no_;
            }
        }
        return;
    }
    if (code == Code::kDate) {
        const CuecpParam* param = CuecpFunction::FindParam("ymdhms", values);
        if (param != nullptr && param->GetSize() == 6) {
            // Only the distance to the host's clock is kept, so the device's clock runs on after
            // it was set.
            clock_offset_s_ = SecondsOf(param->GetData()) - std::time(nullptr);
        }
        return;
    }
    // The get form's request parameters (an index, an account...) select the stored record.
    const std::unique_ptr<CuecpFunction> get_form = CUECP::CreateFunction(code, FunctionType::Get);
    Key key{code, {}};
    if (get_form) {
        // Walks the get form's list, not the set function's, so the key bytes come in the order
        // KeyOf sees in a request. Without a get form the key is the code alone.
        for (int32_t i = 0; i < get_form->GetOutParams().Count(); ++i) {
            const CuecpParam* wanted = get_form->GetOutParams().GetAt(i);
            if (const CuecpParam* param = CuecpFunction::FindParam(wanted->GetName(), values)) {
                key.second.insert(key.second.end(), param->GetData(), param->GetData() + param->GetSize());
            }
        }
    }
    // An existing record is reused, so parameters that this set function does not carry keep their
    // earlier values.
    Values& record = stored_[key];
    for (int32_t i = 0; i < values.Count(); ++i) {
        const CuecpParam* param = values.GetAt(i);
        // Key parameters are already in the key, and AnswerFromStore echoes them from the request,
        // so they are not stored again.
        if (!get_form || !IsKeyName(get_form->GetOutParams(), param->GetName())) {
            record[param->GetName()] = param->GetValue();
        }
    }
}

void DeviceSettings::Answer(CuecpFunction& get_function, const DeviceFacts& facts) const {
    switch (get_function.GetMec()) {
        case Code::kCommonInfo:
        case Code::kSerialNo:
        case Code::kFwVersion:
        case Code::kLastReboot:
        case Code::kUptime:
        case Code::kDate:
        case Code::kNvramData:
            AnswerLiveFact(get_function, facts);
            return;
        default:
            AnswerFromStore(get_function);
            return;
    }
}

void DeviceSettings::AnswerLiveFact(CuecpFunction& function, const DeviceFacts& facts) const {
    // Whole seconds only: an uptime of 1700 ms adds 1.
    const int64_t now_s = facts.boot_time + static_cast<int64_t>(facts.uptime_ms / 1000);
    switch (function.GetMec()) {
        case Code::kCommonInfo:
            Ret(function, "device_type")->SetWord(device_type_);
            SetText(function, "name", identity_.name);
            // Unless the identity fixes a version, the main image's is shown, so a flash of that
            // image appears here after Booted.
            Ret(function, "firmware")->SetLong(identity_.firmware.value_or(FirmwareVersion(kMainImage)));
            SetText(function, "s/n", identity_.info_serial_no.value_or(serial_no_));
            Ret(function, "rights")->SetLong(identity_.rights);
            return;
        case Code::kSerialNo:
            SetText(function, "s/n", identity_.function_serial_no.value_or(serial_no_));
            return;
        case Code::kFwVersion: {
            const CuecpParam* index = CuecpFunction::FindParam("index", function.GetOutParams());
            // The index byte becomes an image name through the catalog's options, and the name is
            // the key into the version map. An index without a name answers version 0.
            const std::optional<std::string> image = index->FindOptionName(index->GetByte());
            Ret(function, "index")->SetByte(index->GetByte());
            Ret(function, "value")->SetLong(image ? FirmwareVersion(*image) : 0);
            return;
        }
        case Code::kLastReboot: {
            // The boot time is shifted by the same offset as the date, so setting the clock moves
            // both and their distance stays the uptime.
            const auto bytes = DateTimeBytes(facts.boot_time + clock_offset_s_);
            Ret(function, "ymdhms")->SetBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            return;
        }
        case Code::kDate: {
            const auto bytes = DateTimeBytes(now_s + clock_offset_s_);
            Ret(function, "ymdhms")->SetBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            return;
        }
        case Code::kUptime: {
            // 93784 seconds come out as 1 day, 2 hours, 3 minutes and 4 seconds. Days stop at 255,
            // where a plain cast to a byte would start again at 0.
            const auto seconds = static_cast<int64_t>(facts.uptime_offset_s + facts.uptime_ms / 1000);
            const std::array<uint8_t, 4> dhms{
                static_cast<uint8_t>(std::min<int64_t>(seconds / kSecondsPerDay, kMaxDays)),
                static_cast<uint8_t>(seconds % kSecondsPerDay / 3600),
                static_cast<uint8_t>(seconds % 3600 / 60), static_cast<uint8_t>(seconds % 60)};
            Ret(function, "dhms")->SetBytes(dhms.data(), static_cast<int32_t>(dhms.size()));
            return;
        }
        case Code::kNvramData: {
            // The NVRAM reads as erased: the requested share of zero bytes.
            const CuecpParam* start = CuecpFunction::FindParam("start", function.GetOutParams());
            const CuecpParam* length = CuecpFunction::FindParam("length", function.GetOutParams());
            CuecpParam* data = Ret(function, "data");
            // The requested length is brought into the range the data parameter allows, and the
            // answer names this count, not the one asked for.
            const int32_t count =
                std::clamp<int32_t>(length->GetByte(), data->GetMinLength(), data->GetMaxLength());
            const std::vector<uint8_t> zeros(static_cast<size_t>(count), 0);
            Ret(function, "offset")->SetLong(start->GetLong());
            Ret(function, "length")->SetByte(static_cast<uint32_t>(count));
            data->SetBytes(zeros.data(), count);
            return;
        }
        default:
            return;
    }
}

// Each answer parameter takes the first source that has it: the request's parameter of the same
// name, the stored record, then DefaultText. If none does, its initial bytes stay. Padding follows
// in every case, so a short value from any source still fills a fixed-length field.
void DeviceSettings::AnswerFromStore(CuecpFunction& function) const {
    const ParamList& request = function.GetOutParams();
    const auto record = stored_.find(KeyOf(function.GetMec(), request));
    ParamList& answer = function.GetRetParams();
    for (int32_t i = 0; i < answer.Count(); ++i) {
        CuecpParam* param = answer.GetAt(i);
        if (const CuecpParam* asked = CuecpFunction::FindParam(param->GetName(), request)) {
            param->SetBytes(asked->GetData(), asked->GetSize());
        } else if (record != stored_.end() && record->second.count(param->GetName()) != 0) {
            const ByteBuffer& value = record->second.at(param->GetName());
            param->SetBytes(value.Data(), value.Size());
        } else if (const std::optional<std::string> text =
                       DefaultText(function.GetMec(), param->GetName(), device_type_)) {
            param->SetText(*text);
        }
        PadToFixedLength(*param);
    }
}

// Clears what Store recorded and the clock offset. Serial number, device type, identity and
// firmware versions, including flashed ones still waiting, are kept.
void DeviceSettings::RestoreDefaults() {
    stored_.clear();
    clock_offset_s_ = 0;
}

// Counts up from the current version, not the waiting one, so flashing twice before a boot still
// adds one: 0x01020003 becomes 0x01020004 both times. An unknown image starts from 0 and gets 1.
void DeviceSettings::NoteFlashed(std::string_view image_name) {
    flashed_versions_[std::string(image_name)] = FirmwareVersion(image_name) + 1;
}

// Answers show the old versions until this runs.
void DeviceSettings::Booted() {
    for (const auto& [image, version] : flashed_versions_) {
        firmware_versions_[image] = version;
    }
    flashed_versions_.clear();
}

// Values fixed in identity_ stay and still win over the new serial number; stored settings stay
// too.
void DeviceSettings::ChangeIdentity(std::string serial_no, uint16_t device_type) {
    serial_no_ = std::move(serial_no);
    device_type_ = device_type;
}

uint32_t DeviceSettings::FirmwareVersion(std::string_view image_name) const {
    // Uses find because operator[] would add an entry for an unknown image, which a const method
    // cannot do.
    const auto found = firmware_versions_.find(std::string(image_name));
    return found == firmware_versions_.end() ? 0 : found->second;
}

}  // namespace sim
