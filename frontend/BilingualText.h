#pragma once

#include <algorithm>
#include <span>
#include <string_view>

// A front-end text in both languages the string tables have, UTF-8 whatever the process
// locale is.
struct BilingualText {
    std::string_view key;
    std::string_view en;
    std::string_view de;
};

// The text of key in the language ("de", else English); the key itself when the table lacks it.
inline std::string_view FindBilingualText(std::span<const BilingualText> table, std::string_view key,
                                          std::string_view language) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [key](const BilingualText& text) { return text.key == key; });
    if (found == table.end()) {
        return key;
    }
    return language == "de" ? found->de : found->en;
}
