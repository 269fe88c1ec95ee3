#pragma once

#include <string>

#include "tests/support/ScopedVariable.h"
#include "tools/strings/COrvikTools.h"
#include "tools/strings/StringManager.h"

namespace testing_support {

// Makes the texts' language "de" or "en" until the end of the scope, whether the program
// has set up the string manager (its language) or not (the locale's variables).
class TextLanguageGuard {
public:
    explicit TextLanguageGuard(const std::string& language)
        : lc_all_("LC_ALL", language == "de" ? "de_DE.UTF-8" : "C") {
        if (COrvikTools::IsInitialized()) {
            saved_ = GetLanguage();
            SetLanguage(language);
        }
    }
    ~TextLanguageGuard() {
        if (!saved_.empty()) {
            SetLanguage(saved_);
        }
    }
    TextLanguageGuard(const TextLanguageGuard&) = delete;
    TextLanguageGuard& operator=(const TextLanguageGuard&) = delete;

private:
    testsupport::ScopedVariable lc_all_;
    std::string saved_;
};

}  // namespace testing_support
