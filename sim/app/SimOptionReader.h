#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/OptionText.h"

namespace simcli {

// Reads option values from a parsed command line and keeps the first error met.
class Reader {
public:
    explicit Reader(const QCommandLineParser& parser) : parser_(parser) {}

    bool Failed() const { return !error_.isEmpty(); }
    const QString& Error() const { return error_; }

    std::optional<int64_t> Number(const QCommandLineOption& option, int64_t min, int64_t max) {
        if (Failed() || !parser_.isSet(option)) {
            return std::nullopt;
        }
        std::string error;
        const std::optional<int64_t> value = sim::ParseNumberIn(Text(option), min, max, error);
        Fail(option, value.has_value(), error);
        return value;
    }

    std::string Text(const QCommandLineOption& option) const { return parser_.value(option).toStdString(); }

    void Fail(const QCommandLineOption& option, bool ok, const std::string& error) {
        if (!ok && !Failed()) {
            error_ = QString("--%1: %2").arg(option.names().first(), QString::fromStdString(error));
        }
    }

    void Fail(const QString& error) {
        if (!Failed()) {
            error_ = error;
        }
    }

private:
    const QCommandLineParser& parser_;
    QString error_;
};

// Every value of a repeatable option, each read by parse.
template <typename Value>
void ReadEach(const QCommandLineOption& option, const QCommandLineParser& parser, Reader& reader,
              std::optional<Value> (*parse)(std::string_view, std::string&), std::vector<Value>& values) {
    for (const QString& text : parser.values(option)) {
        std::string error;
        const std::optional<Value> value = parse(text.toStdString(), error);
        reader.Fail(option, value.has_value(), error);
        if (value) {
            values.push_back(*value);
        }
    }
}

// The value of an option given at most once, read by parse; value stays as it is when the
// option is not given.
template <typename Value, typename Target>
void ReadOptional(const QCommandLineOption& option, const QCommandLineParser& parser, Reader& reader,
                  std::optional<Value> (*parse)(std::string_view, std::string&), Target& value) {
    if (parser.isSet(option)) {
        std::string error;
        const std::optional<Value> read = parse(reader.Text(option), error);
        reader.Fail(option, read.has_value(), error);
        if (read) {
            value = *read;
        }
    }
}

}  // namespace simcli
