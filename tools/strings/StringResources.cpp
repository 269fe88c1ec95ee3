#include "tools/strings/StringResources.h"

#include <map>
#include <string>

#include "catalog/xml/TextCompare.h"

namespace {

// Keyed by upper-cased name. Built on first use, so registrations from static initialisers
// of other translation units find it ready.
std::map<std::string, std::string_view>& Resources() {
    static std::map<std::string, std::string_view> resources;
    return resources;
}

}  // namespace

void RegisterStringResource(std::string_view name, std::string_view bytes) {
    Resources()[xml::ToUpperAscii(name)] = bytes;
}

std::optional<std::string_view> FindStringResource(std::string_view name) {
    const auto& resources = Resources();
    const auto it = resources.find(xml::ToUpperAscii(name));
    if (it == resources.end()) {
        return std::nullopt;
    }
    return it->second;
}
