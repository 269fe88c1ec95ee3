/*
 * Looks up the desktop tool's own texts by key in one bilingual table; the form without a language
 * asks TextLanguage at each call rather than keeping an earlier answer.
 */
#include "update/ui/DesktopTexts.h"

#include "frontend/BilingualText.h"
#include "tools/strings/StringManager.h"

namespace {

constexpr BilingualText kTexts[] = {
    {"RATE", "%1 kB/s, %2 left", "%1 kB/s, noch %2"},
    {"BATCH_POSITION", "image %1 of %2", "Image %1 von %2"},
    {"FILE_MISSING", "file not found", "Datei nicht gefunden"},
    {"FILES_MISSING", "file not found: %1", "Datei nicht gefunden: %1"},
    {"CHOOSE_IMAGE", "Select the %1 image", "%1-Image auswählen"},
    {"ALL_FILES", "All files", "Alle Dateien"},
};

}  // namespace

QString DesktopText(std::string_view key, std::string_view language) {
    const std::string_view text = FindBilingualText(kTexts, key, language);
    // The size goes along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString DesktopText(std::string_view key) {
    return DesktopText(key, TextLanguage());
}
