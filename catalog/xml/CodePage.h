#pragma once

#include <string>
#include <string_view>

// Texts of the XML trees are held in the local code set (that of the process locale's
// LC_CTYPE); tinyxml2 documents are UTF-8. On a UTF-8 locale both conversions are the
// identity. A character the target cannot represent becomes '?'.
namespace xml {

std::string Utf8ToLocal(std::string_view utf8);
std::string LocalToUtf8(std::string_view local);

// The conversion behind both, between two iconv code set names; an unknown code set leaves
// the text unchanged.
std::string ConvertCodeSet(std::string_view text, const char* from_code, const char* to_code);

}  // namespace xml
