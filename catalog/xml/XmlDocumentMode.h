#pragma once

#include <tinyxml2.h>

// Process-wide switch for condensing white space in parsed texts. tinyxml2 has the mode per
// document, so every document of the XML trees is created with the mode this switch selects.
// The switch is on at start; loading an XmlTreeNode turns it off for the rest of the process.
namespace xml {

void SetCondenseWhiteSpace(bool condense);
bool IsCondenseWhiteSpace();
tinyxml2::Whitespace CurrentWhitespaceMode();

}  // namespace xml
