/*
 * Forwards lookups to the process's string manager with the stored group and language.
 */
#include "tools/strings/TextSource.h"

#include "tools/strings/StringManager.h"

std::string TextSource::Get(std::string_view key) const {
    return StringManager::GetInstance().GetString(key, group_, language_);
}
