#pragma once

#include <string>
#include <string_view>

// Case rules of the XML trees and the catalog: names compare without regard to the case of
// ASCII letters; other bytes of the local code page compare exactly.
namespace xml {

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
// Removes white space (blank, tab, line feed, carriage return, vertical tab, form feed) at
// both ends.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace xml
