/*
 * Reads a device's identity, versions and uptime over a message handler, one call after another,
 * into a single DeviceReading. Reader owns that reading and stores the result of each call in it;
 * ReadAll stops at the first failure, so the fields read until then stay filled and the failing
 * result is kept. ReadDevice opens the link before and closes it afterwards, whether the reading
 * succeeded or not.
 */
#include "cli/device/DeviceReading.h"

#include <array>
#include <memory>

#include "catalog/CuecpFunction.h"
#include "catalog/FunctionCatalog.h"
#include "uecp/CuecpMessageHandler.h"
#include "update/FwSerialNo.h"

namespace {

using CUECP::CuecpFunction;
using CUECP::CuecpParam;
using CUECP::FunctionType;

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr int32_t kUptimeBytes = 4;  // days, hours, minutes, seconds

// The name must be one of the function's answer parameters, because the pointer found is
// dereferenced at once.
const CuecpParam& Answer(const CuecpFunction& function, std::string_view name) {
    return *CuecpFunction::FindParam(name, function.GetRetParams());
}

// The text of a string answer up to its first zero byte.
std::string TextOf(const CuecpParam& param) {
    // The size bounds the copy, so an answer without a zero byte is taken whole; "AB" followed by
    // two zero bytes gives "AB".
    const auto* bytes = reinterpret_cast<const char*>(param.GetData());
    std::string text(bytes, static_cast<size_t>(param.GetSize()));
    return text.substr(0, text.find('\0'));
}

// Makes get calls on one handler and keeps their outcome in the reading, so a caller need only
// test the returned pointer.
class Reader {
public:
    explicit Reader(CUECP::MessageHandler& handler) : handler_(handler) {}

    // The function ready to be called, or null once a call failed.
    std::unique_ptr<CuecpFunction> Call(uint8_t code, std::string_view index = {}) {
        std::unique_ptr<CuecpFunction> function = CUECP::CreateFunction(code, FunctionType::Get);
        if (!index.empty()) {
            // The index must be set before Execute, as it is part of the request; functions
            // without one are called with the default.
            CuecpFunction::FindParam("index", function->GetOutParams())->SetText(index);
        }
        reading_.result = handler_.Execute(function.get());
        return reading_.Read() ? std::move(function) : nullptr;
    }

    DeviceReading& Reading() { return reading_; }
    CUECP::MessageHandler& Handler() { return handler_; }

private:
    CUECP::MessageHandler& handler_;
    DeviceReading reading_;
};

void ReadAll(Reader& reader) {
    DeviceReading& reading = reader.Reading();
    const std::unique_ptr<CuecpFunction> info = reader.Call(CUECP::FunctionCode::kCommonInfo);
    if (!info) {
        return;
    }
    // device-fields: info.name, info.device-type: shown; the type chooses a manifest's images.
    reading.name = TextOf(Answer(*info, "name"));
    // Only the low 16 bits of the word are kept.
    reading.deviceType = static_cast<uint16_t>(Answer(*info, "device_type").GetWord());
    const std::unique_ptr<CuecpFunction> serial = reader.Call(CUECP::FunctionCode::kSerialNo);
    if (!serial) {
        return;
    }
    reading.serialNoFunction = TextOf(Answer(*serial, "s/n"));
    // This read does not go through Call, so its result has to be stored by hand for the test
    // below.
    reading.result = ReadSerialNoItem(reader.Handler(), reading.serialNo);
    if (!reading.Read()) {
        return;
    }
    for (const std::string& image : VersionImages()) {
        const std::unique_ptr<CuecpFunction> version = reader.Call(CUECP::FunctionCode::kFwVersion, image);
        if (!version) {
            return;
        }
        // device-fields: version.value; the answer's index is not compared (version.index).
        reading.versions.push_back({image, Answer(*version, "value").GetLong()});
    }
    const std::unique_ptr<CuecpFunction> uptime = reader.Call(CUECP::FunctionCode::kUptime);
    if (!uptime) {
        return;
    }
    const CuecpParam& dhms = Answer(*uptime, "dhms");  // device-fields: uptime.value
    // An answer of another length is not an error: the uptime stays 0 and the reading still counts
    // as read.
    if (dhms.GetSize() == kUptimeBytes) {
        const uint8_t* part = dhms.GetData();
        // The bytes 1, 2, 3, 4 give 86400 + 7200 + 180 + 4 = 93784 seconds. Even four bytes of 255
        // stay far below the limit of 32 bits.
        reading.uptimeS =
            part[0] * kSecondsPerDay + part[1] * kSecondsPerHour + part[2] * kSecondsPerMinute + part[3];
    }
}

}  // namespace

// The names come from the options of the function's index parameter, so the list follows the
// catalog and needs no device. They are copied out before the probe is destroyed.
std::vector<std::string> VersionImages() {
    const std::unique_ptr<CuecpFunction> probe =
        CUECP::CreateFunction(CUECP::FunctionCode::kFwVersion, FunctionType::Get);
    const CUECP::OptionList& options = CuecpFunction::FindParam("index", probe->GetOutParams())->GetOptions();
    std::vector<std::string> images;
    for (int32_t i = 0; i < options.Count(); ++i) {
        images.push_back(options.GetAt(i)->GetName());
    }
    return images;
}

uint32_t DeviceReading::VersionOf(const std::string& image) const {
    for (const ImageVersion& version : versions) {
        if (version.image == image) {
            return version.raw;
        }
    }
    return 0;
}

DeviceReading ReadDevice(CUECP::MessageHandler& handler) {
    Reader reader(handler);
    // A reference into the reader, so what ReadAll stores there is seen by the tests below.
    DeviceReading& reading = reader.Reading();
    reading.result = handler.Open();
    if (reading.Read()) {
        ReadAll(reader);
    }
    if (!reading.Read()) {
        // Asked before Close, while the handler still has the state of the failed link.
        reading.link = handler.GetLinkFailure();
    }
    // Reached after a failed Open too; the argument is true when anything failed.
    handler.Close(!reading.Read());
    // The reading is a member seen through a reference, so without the move it would be copied.
    return std::move(reading);
}
