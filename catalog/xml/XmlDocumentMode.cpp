/*
 * Keeps the white-space switch in one atomic flag, so threads may set and read it without a lock,
 * and translates it into tinyxml2's mode.
 */
#include "catalog/xml/XmlDocumentMode.h"

#include <atomic>

namespace xml {

namespace {
std::atomic<bool> condense_white_space{true};
}  // namespace

void SetCondenseWhiteSpace(bool condense) {
    condense_white_space.store(condense);
}

bool IsCondenseWhiteSpace() {
    return condense_white_space.load();
}

tinyxml2::Whitespace CurrentWhitespaceMode() {
    return IsCondenseWhiteSpace() ? tinyxml2::COLLAPSE_WHITESPACE : tinyxml2::PRESERVE_WHITESPACE;
}

}  // namespace xml
