/*
 * Derives the text language from the environment. The first non-empty locale variable decides,
 * even if a later one names another language, and only its prefix counts: "de_AT.UTF-8" gives
 * "de", "fr_FR" gives "en".
 */
#include "tools/strings/SystemLanguage.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::string_view kGerman = "de";
constexpr std::string_view kEnglish = "en";

}  // namespace

std::string LanguageForLocaleName(std::string_view locale_name) {
    return std::string(locale_name.starts_with(kGerman) ? kGerman : kEnglish);
}

std::string SystemLanguage() {
    static constexpr std::array<const char*, 3> kVariables = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : kVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return LanguageForLocaleName(value);
        }
    }
    return LanguageForLocaleName({});
}
