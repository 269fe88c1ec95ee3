#pragma once

#include <string>
#include <string_view>

// The language the user's locale asks for, as a string-table language code: a locale name
// beginning with "de" gives "de", anything else (also "C" or none) gives "en".
std::string LanguageForLocaleName(std::string_view locale_name);

// From the locale the environment selects for messages: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG. The environment is read rather than setlocale's state, so the
// answer does not depend on whether the program adopted its locale or on which locales are
// installed.
std::string SystemLanguage();
