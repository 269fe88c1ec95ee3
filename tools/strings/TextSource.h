#pragma once

#include <string>
#include <string_view>

// A group and a language to look keys up in the process's string manager; empty means the
// "default" group or the current language.
class TextSource {
public:
    explicit TextSource(std::string group = {}, std::string language = {})
        : group_(std::move(group)), language_(std::move(language)) {}

    std::string Get(std::string_view key) const;

private:
    std::string group_;
    std::string language_;
};
