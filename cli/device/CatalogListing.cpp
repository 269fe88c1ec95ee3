/*
 * Turns the function catalog into text without talking to a device. Both entry points create each
 * function in its set and get forms and describe the ones that exist: ListFunctions walks the
 * whole name table, FunctionXml looks up a single name or code.
 */
#include "cli/device/CatalogListing.h"

#include <array>
#include <cstdio>
#include <memory>

#include "catalog/FunctionCatalog.h"
#include "catalog/FunctionNames.h"
#include "catalog/xml/XmlNode.h"
#include "cli/device/FunctionCall.h"

namespace {

// The order here is the order of the output, set before get, in the listing and in the XML alike.
constexpr std::array<CUECP::FunctionType, 2> kTypes = {CUECP::FunctionType::Set, CUECP::FunctionType::Get};

std::string Params(const CUECP::ParamList& params) {
    if (params.Count() == 0) {
        return "none";
    }
    std::string text;
    for (int32_t i = 0; i < params.Count(); ++i) {
        const CUECP::CuecpParam& param = *params.GetAt(i);
        text += (i > 0 ? "; " : "") + param.GetName() + " " + DescribeParam(param);
    }
    return text;
}

std::string Code(uint32_t code) {
    // Code 5 becomes "0x05": two digits at least, and the eight bytes hold up to five digits with
    // the prefix and the final zero.
    char text[8];
    std::snprintf(text, sizeof(text), "0x%.2X", code);
    return text;
}

}  // namespace

std::string ListFunctions() {
    std::string text;
    for (int32_t row = 0; row < CUECP::GetFunctionCount(); ++row) {
        const CUECP::FunctionNameEntry entry = CUECP::GetFunctionEntry(row);
        std::string offered;
        std::string details;
        for (CUECP::FunctionType type : kTypes) {
            const auto function = CUECP::CreateFunction(static_cast<uint8_t>(entry.code), type);
            // A null function means the catalog does not offer this type, so it is left out of the
            // list in brackets.
            if (!function) {
                continue;
            }
            const std::string type_name(CUECP::GetFunctionTypeName(type));
            offered += (offered.empty() ? "" : ", ") + type_name;
            details += "    " + type_name + ": " + Params(function->GetOutParams()) + "\n";
            // Answer parameters are listed for get only; a set shows just its request.
            if (type == CUECP::FunctionType::Get) {
                details += "    answer: " + Params(function->GetRetParams()) + "\n";
            }
        }
        text += Code(entry.code) + " " + std::string(entry.name) + " (" + offered + ")\n" + details;
    }
    return text;
}

bool FunctionXml(std::string_view name, std::string& text) {
    const uint8_t code = CUECP::ParseFunctionCode(name);
    if (code == CUECP::kInvalidFunctionCode) {
        text = "unknown function \"" + std::string(name) + "\" (zel-fwupdate functions lists them)";
        return false;
    }
    // The caller's string may hold older text, and the documents below are appended.
    text.clear();
    for (CUECP::FunctionType type : kTypes) {
        if (const auto function = CUECP::CreateFunction(code, type)) {
            text += function->ToXml()->ToText();
        }
    }
    return true;
}
