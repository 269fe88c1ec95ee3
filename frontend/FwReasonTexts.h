#pragma once

#include <string_view>

// One text of a failure reason in both languages the string tables have. "%s" marks where a
// value goes, filled in order; "%%" stands for "%".
struct FwReasonText {
    std::string_view key;
    std::string_view en;
    std::string_view de;
};

// The text of key in the language ("de", else English); the key itself when unknown.
std::string_view FindReasonText(std::string_view key, std::string_view language);
