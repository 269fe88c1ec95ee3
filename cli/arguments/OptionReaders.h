#pragma once

#include <QCommandLineParser>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/arguments/ArgumentText.h"
#include "cli/arguments/CommandLine.h"
#include "cli/arguments/OptionTable.h"
#include "frontend/NumberText.h"

// The values of the parsed options, as text or as bounded numbers; the first problem found
// becomes the command line's message.
class OptionReader {
public:
    OptionReader(const QCommandLineParser& parser, CommandLine& line) : parser_(parser), line_(line) {}

    bool Failed() const { return !line_.message.empty(); }
    void Fail(const std::string& message) {
        if (!Failed()) {
            line_.message = message;
        }
    }

    // As given: a file name that is not UTF-8 keeps its bytes.
    std::string Text(const QCommandLineOption& option) const { return RawText(parser_.value(option)); }

    // The option's number within min..max, or fallback when the option is absent.
    int32_t Number(const QCommandLineOption& option, int32_t min, int32_t max, int32_t fallback) {
        if (!parser_.isSet(option)) {
            return fallback;
        }
        const std::string text = Text(option);
        const std::optional<int32_t> value = ParseDecimalInt32(text);
        if (!value || *value < min || *value > max) {
            Fail("--" + option.names().first().toStdString() + ": \"" + text + "\" is not a number from " +
                 std::to_string(min) + " to " + std::to_string(max));
            return fallback;
        }
        return *value;
    }

private:
    const QCommandLineParser& parser_;
    CommandLine& line_;
};

// Each reader takes the options of one concern into command; the first problem is kept by
// reader.
void ReadDevices(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                 CliCommand& command);
void ReadManifestOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                         CliCommand& command);
void ReadSerialOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                       CliCommand& command);
void ReadUpdate(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                CliCommand& command);
void ReadInventoryOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                          CliCommand& command);
void ReadTraceOptions(const Options& o, const QCommandLineParser& parser, OptionReader& reader,
                      CliCommand& command);
void RefuseRepeatedValues(const Options& o, const QCommandLineParser& parser, OptionReader& reader);
void ReadPositional(const QStringList& positional, OptionReader& reader, CliCommand& command);
// --parallel N, within the bounds of every command that takes it.
int32_t ReadParallel(const Options& o, OptionReader& reader);
