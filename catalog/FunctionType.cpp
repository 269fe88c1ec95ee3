/*
 * Converts function types to the words "set" and "get" and back. Both directions use the same
 * constants, so a written type reads back unchanged; "unknown" needs no check of its own because
 * unmatched text already gives Unknown.
 */
#include "catalog/FunctionType.h"

#include "catalog/xml/TextCompare.h"

namespace CUECP {

namespace {
constexpr std::string_view kSetName = "set";
constexpr std::string_view kGetName = "get";
constexpr std::string_view kUnknownName = "unknown";
}  // namespace

std::string_view GetFunctionTypeName(FunctionType type) {
    switch (type) {
        case FunctionType::Set:
            return kSetName;
        case FunctionType::Get:
            return kGetName;
        // Also catches numbers cast to the enum that match no enumerator.
        default:
            return kUnknownName;
    }
}

FunctionType ParseFunctionType(std::string_view text) {
    const std::string_view trimmed = xml::TrimWhiteSpace(text);
    if (xml::EqualsNoCase(trimmed, kSetName)) {
        return FunctionType::Set;
    }
    if (xml::EqualsNoCase(trimmed, kGetName)) {
        return FunctionType::Get;
    }
    return FunctionType::Unknown;
}

}  // namespace CUECP
