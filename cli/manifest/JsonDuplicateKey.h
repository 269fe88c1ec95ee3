#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A key given twice in one object of a JSON text.
struct JsonDuplicateKey {
    std::string key;    // decoded, as JSON reading compares keys
    std::string where;  // the object's path: "$.images[1]"
    size_t offset = 0;  // the second key's byte in the text

    bool Found() const { return !where.empty(); }
};

// The first key that occurs twice in one object of text, which must be valid JSON (JSON
// reading keeps only the last of them without a word). Nothing found: where is empty.
JsonDuplicateKey FindDuplicateKey(std::string_view text);
