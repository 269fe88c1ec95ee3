#pragma once

#include <string_view>

// The dialogs' own texts: group "OrvikDialogs" in "de" and "en". Every program that links
// the serial port settings dialog has them registered under this name, so
// StringManager::AddFromResource(kOrvikDialogsResource) makes the dialog speak the current
// language.
inline constexpr std::string_view kOrvikDialogsResource = "ORVIKDIALOGS";
inline constexpr std::string_view kOrvikDialogsGroup = "OrvikDialogs";

// The XML document (UTF-8), generated from OrvikDialogs.xml.
std::string_view OrvikDialogsTableBytes();
