/*
 * Runs info, get or set against one device and returns the text and exit code instead of printing
 * them. For get and set the function call is built first, so a refused one ends the command before
 * a connection is opened. Device then checks the address, opens the link and executes the calls
 * one after another. The answers are gathered as Sections, which become name=value lines or JSON.
 * Errors travel as strings, an empty one meaning success.
 */
#include "cli/commands/DeviceCommands.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <utility>
#include <vector>

#include "catalog/FunctionCatalog.h"
#include "cli/device/DeviceReading.h"
#include "cli/device/FunctionCall.h"
#include "cli/output/UpdateReporter.h"
#include "cli/request/ExitCodes.h"
#include "cli/request/SerialLine.h"
#include "frontend/FwFailureReason.h"
#include "frontend/FwVersionText.h"
#include "frontend/NumberText.h"
#include "io/TCP_ConnectionParams.h"
#include "tools/PrintableText.h"
#include "uecp/CuecpMessageHandler.h"

namespace {

constexpr int32_t kMaxPort = 65535;
constexpr std::string_view kFwVersionIndex = "index";
constexpr std::string_view kCommonInfoVersion = "firmware";  // the main program's version

using Values = std::vector<std::pair<std::string, std::string>>;

// One group of answer values: "COMMON_INFO" with its parameters, and so on. The values come
// from the device: they are made printable before they reach a line or JSON.
struct Section {
    std::string name;
    Values values;
};

// Call Check, then Open, then Execute: Check gives the handler its connection parameters and sets
// the label that Execute puts into its errors.
class Device {
public:
    // The refusal of the line or the address, or empty.
    std::string Check(const CliCommand& command) {
        if (!command.serialDevice.empty()) {
            const SerialLine line = SerialLineOf(command);
            if (std::string refusal = CheckSerialLine(line); !refusal.empty()) {
                return refusal;
            }
            handler_.SetSerialParams(UseSerialLine(line));
            label_ = line.device;
            return {};
        }
        // Without a serial line the command must hold at least one device, since front() on an
        // empty vector is undefined. Only the first entry is used.
        const DeviceAddress& address = command.devices.front();
        const std::optional<int32_t> port = ParseDecimalInt32(address.port);
        // The range has to be checked before the cast to uint16_t below, which would turn 70000
        // into 4464.
        if (!port || *port < 0 || *port > kMaxPort) {
            return "invalid port: " + address.port;
        }
        if (address.host.size() > TCP_ConnectionParams::kMaxHostChars) {
            return "host name too long (at most " + std::to_string(TCP_ConnectionParams::kMaxHostChars) +
                   " characters)";
        }
        handler_.SetTcpParams(TCP_ConnectionParams(address.host, static_cast<uint16_t>(*port)));
        label_ = address.Named();
        return {};
    }

    // The failure, or empty.
    std::string Open() {
        const ResultCode result = handler_.Open();
        return result == Result::kOk ? std::string() : Reason(result);
    }

    // The answer is left in function itself, so callers read the values from the same object after
    // a successful call.
    std::string Execute(CUECP::CuecpFunction& function) {
        const ResultCode result = handler_.Execute(&function);
        return result == Result::kOk ? std::string()
                                     : function.GetName() + " on " + label_ + ": " + Reason(result);
    }

private:
    // In the plain words the update uses, the result code's name after them.
    std::string Reason(ResultCode result) const {
        return LinkFailureReason(result, handler_.GetLinkFailure(), kReasonLanguage) + " [" +
               ResultCodeName(result) + "]";
    }

    CUECP::MessageHandler handler_;
    std::string label_;
};

// With prefixed set, a value is printed as COMMON_INFO.firmware=..., otherwise as firmware=....
// The info command needs the prefix to tell its several sections apart; get and set have a single
// one.
std::string Lines(const std::vector<Section>& sections, bool prefixed) {
    std::string text;
    for (const Section& section : sections) {
        for (const auto& [name, value] : section.values) {
            text +=
                (prefixed ? section.name + "." : std::string()) + name + "=" + PrintableText(value) + "\n";
        }
    }
    return text;
}

// QJsonObject orders its members by key and holds each key once. The order of values is therefore
// lost, and of two values with the same name the later one stays, while Lines() prints both in
// order.
QJsonObject ToJson(const Values& values) {
    QJsonObject object;
    for (const auto& [name, value] : values) {
        object.insert(QString::fromStdString(name), QString::fromStdString(PrintableText(value)));
    }
    return object;
}

std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

// The identification, the serial number and the version of every image the device names,
// versions in the form an engineer reads with the device's number beside.
std::string ReadInfo(Device& device, std::vector<Section>& sections) {
    // The first failure ends the reading, and RunDeviceCommand then returns without printing the
    // sections gathered so far.
    for (std::string_view name : {"COMMON_INFO", "SERIAL_NO"}) {
        PreparedCall call = PrepareCall(name, CUECP::FunctionType::Get, {});
        if (std::string failure = device.Execute(*call.function); !failure.empty()) {
            return failure;
        }
        Section section{std::string(name), AnswerValues(*call.function)};
        for (auto& [param, text] : section.values) {
            // The text made by AnswerValues is replaced here: FwVersionWithRaw works from the
            // number, which is fetched again from the returned parameter of the same name.
            if (param == kCommonInfoVersion) {
                text = FwVersionWithRaw(
                    CUECP::CuecpFunction::FindParam(param, call.function->GetRetParams())->GetLong());
            }
        }
        sections.push_back(std::move(section));
    }
    Section versions{"FW_VERSION", {}};
    // Each image takes a request of its own. Its name serves as the index argument and again as
    // the key of the value, so an image X is asked for with index=X and printed as
    // FW_VERSION.X=....
    for (const std::string& image : VersionImages()) {
        PreparedCall call =
            PrepareCall("FW_VERSION", CUECP::FunctionType::Get, {std::string(kFwVersionIndex) + "=" + image});
        if (std::string failure = device.Execute(*call.function); !failure.empty()) {
            return failure;
        }
        const CUECP::CuecpParam* value =
            CUECP::CuecpFunction::FindParam("value", call.function->GetRetParams());
        versions.values.emplace_back(image, FwVersionWithRaw(value->GetLong()));
    }
    sections.push_back(std::move(versions));
    return {};
}

}  // namespace

CommandOutput RunDeviceCommand(const CliCommand& command) {
    CommandOutput output;
    PreparedCall call;
    // ReadInfo prepares its own calls, so call stays empty for info. Among the other verbs,
    // everything but set is sent as a get.
    if (command.verb != CliVerb::kInfo) {
        const auto type = command.verb == CliVerb::kSet ? CUECP::FunctionType::Set : CUECP::FunctionType::Get;
        call = PrepareCall(command.function, type, command.assignments);
        if (!call.function) {
            output.exitCode = kExitUsage;
            output.error = call.refusal;
            return output;
        }
    }
    Device device;
    output.error = device.Check(command);
    if (!output.error.empty()) {
        output.exitCode = kExitUsage;
        return output;
    }
    output.error = device.Open();
    std::vector<Section> sections;
    if (output.error.empty()) {
        if (command.verb == CliVerb::kInfo) {
            output.error = ReadInfo(device, sections);
        } else {
            output.error = device.Execute(*call.function);
            // This also runs after a failed Execute, but the error check below returns before the
            // sections are used.
            sections.push_back({call.function->GetName(), AnswerValues(*call.function)});
        }
    }
    if (!output.error.empty()) {
        output.exitCode = kExitFailed;
        return output;
    }
    if (!command.json) {
        output.out = Lines(sections, command.verb == CliVerb::kInfo);
    } else if (command.verb == CliVerb::kInfo) {
        QJsonObject object;
        for (const Section& section : sections) {
            object.insert(QString::fromStdString(section.name), ToJson(section.values));
        }
        output.out = Json(object);
    } else {
        // The get and set path above has pushed exactly one section, so front() is valid here.
        output.out = Json(ToJson(sections.front().values));
    }
    return output;
}
