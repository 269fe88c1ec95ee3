#pragma once

#include <string_view>

// The texts of failure reasons. "%s" marks where a value goes, filled in order; "%%" stands
// for "%". The text of key in the language ("de", else English); the key itself when unknown.
std::string_view FindReasonText(std::string_view key, std::string_view language);
