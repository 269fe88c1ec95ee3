#include "cli/manifest/JsonDuplicateKey.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <set>
#include <vector>

namespace {

// One open object or array: its path, and for an object the keys so far and whether a key
// comes next; for an array the index of the element being read.
struct Level {
    bool object = false;
    std::string path;
    std::set<std::string> keys{};
    bool keyNext = false;
    size_t index = 0;
    std::string lastKey{};
};

// The string token at text[at] (a quote), decoded as JSON reads it; at moves past it.
std::string ReadString(std::string_view text, size_t& at) {
    const size_t start = at++;
    while (at < text.size() && text[at] != '"') {
        at += text[at] == '\\' ? 2 : 1;
    }
    ++at;
    const std::string raw = "[" + std::string(text.substr(start, at - start)) + "]";
    return QJsonDocument::fromJson(QByteArray::fromStdString(raw)).array().at(0).toString().toStdString();
}

// The path of a value that begins inside level.
std::string ChildPath(const Level& level) {
    return level.object ? level.path + "." + level.lastKey
                        : level.path + "[" + std::to_string(level.index) + "]";
}

}  // namespace

JsonDuplicateKey FindDuplicateKey(std::string_view text) {
    std::vector<Level> open;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '"') {
            const size_t start = at;
            std::string value = ReadString(text, at);
            if (!open.empty() && open.back().object && open.back().keyNext) {
                Level& level = open.back();
                level.keyNext = false;
                if (!level.keys.insert(value).second) {
                    return JsonDuplicateKey{value, level.path, start};
                }
                level.lastKey = std::move(value);
            }
            continue;
        }
        if (c == '{' || c == '[') {
            const std::string path = open.empty() ? "$" : ChildPath(open.back());
            open.push_back(Level{c == '{', path});
            open.back().keyNext = c == '{';
        } else if ((c == '}' || c == ']') && !open.empty()) {
            open.pop_back();
        } else if (c == ',' && !open.empty()) {
            open.back().keyNext = open.back().object;
            ++open.back().index;
        }
        ++at;
    }
    return {};
}
