#include "update/ui/DesktopTexts.h"

#include "tools/strings/StringManager.h"

namespace {

struct DesktopTextEntry {
    std::string_view key;
    std::string_view en;
    std::string_view de;
};

// UTF-8, whatever the process locale is.
constexpr DesktopTextEntry kTexts[] = {
    {"RATE", "%1 kB/s, %2 left", "%1 kB/s, noch %2"},
    {"BATCH_POSITION", "image %1 of %2", "Image %1 von %2"},
    {"FILE_MISSING", "file not found", "Datei nicht gefunden"},
    {"FILES_MISSING", "file not found: %1", "Datei nicht gefunden: %1"},
    {"CHOOSE_IMAGE", "Select the %1 image", "%1-Image auswählen"},
    {"ALL_FILES", "All files", "Alle Dateien"},
};

}  // namespace

QString DesktopText(std::string_view key, std::string_view language) {
    for (const DesktopTextEntry& entry : kTexts) {
        if (entry.key == key) {
            const std::string_view text = language == "de" ? entry.de : entry.en;
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
    }
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString DesktopText(std::string_view key) {
    return DesktopText(key, TextLanguage());
}
