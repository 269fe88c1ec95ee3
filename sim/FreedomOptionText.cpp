/*
 * Converts device options between their command-line text and their checked values. The readers
 * cut the text with SplitAt, pass each number with its range to ParseNumberIn, and on failure
 * return nothing with a message that quotes the input. The writers build the same forms from the
 * same name constants, so a value written here can be read back. No state is kept between calls.
 */
#include "sim/FreedomOptionText.h"

#include <array>
#include <utility>

#include "sim/OptionText.h"

namespace sim {
namespace {

constexpr int64_t kMaxPieceBytes = 65535;
constexpr int64_t kMaxPauseMs = 3600000;
constexpr int64_t kMaxByte = 255;
constexpr int64_t kMaxStepMs = 3600000;
constexpr int64_t kMaxDays = 255;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr std::string_view kNone = "none";
constexpr std::string_view kSequence = "seq";

// The reader and the writer both search this table, so a new value needs a row here and its name
// in ParseFlashProgress's message. The first row is also the writer's fallback.
constexpr std::array<std::pair<std::string_view, FlashProgress>, 4> kFlashProgress = {
    {{"honest", FlashProgress::kHonest},
     {"zero", FlashProgress::kZero},
     {"total", FlashProgress::kTotal},
     {"beyond", FlashProgress::kBeyond}}};

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Splits text at the first separator; rest is empty (and found false) without one.
std::pair<std::string_view, std::string_view> SplitAt(std::string_view text, char separator, bool& found) {
    const size_t at = text.find(separator);
    found = at != std::string_view::npos;
    // The found flag tells "2" from "2@": both give "2" and an empty rest, but only the second has
    // a separator. The parts are views into the caller's text and must not outlive it.
    return found ? std::pair(text.substr(0, at), text.substr(at + 1)) : std::pair(text, std::string_view());
}

std::optional<StateStep> ParseStep(std::string_view text, std::string& error) {
    bool timed = false;
    const auto [state_text, ms_text] = SplitAt(text, '@', timed);
    // The range ends at the number of kFlashing, so the cast to FwState below gets only numbers
    // from 0 up to that state.
    const std::optional<int64_t> state =
        ParseNumberIn(state_text, 0, static_cast<int64_t>(FwState::kFlashing), error);
    if (!state) {
        return std::nullopt;
    }
    StateStep step{static_cast<FwState>(*state), 0};
    // Even "3@0" is refused, because a time here would compete with the erase and flash times that
    // set this state's length.
    if (step.state == FwState::kFlashing && timed) {
        error = "the flashing state (3) lasts the erase and flash times: give it no @MS";
        return std::nullopt;
    }
    if (timed) {
        const std::optional<int64_t> ms = ParseNumberIn(ms_text, 0, kMaxStepMs, error);
        if (!ms) {
            return std::nullopt;
        }
        step.ms = static_cast<int32_t>(*ms);
    }
    return step;
}

}  // namespace

std::optional<StreamPieces> ParseStreamPieces(std::string_view text, std::string& error) {
    bool found = false;
    const auto [bytes_text, pause_text] = SplitAt(text, '@', found);
    // Each number is read only if the step before it worked, so a missing '@', a bad size and a
    // bad pause all leave pause empty, and one check covers the three.
    const std::optional<int64_t> bytes =
        found ? ParseNumberIn(bytes_text, 1, kMaxPieceBytes, error) : std::nullopt;
    const std::optional<int64_t> pause =
        bytes ? ParseNumberIn(pause_text, 0, kMaxPauseMs, error) : std::nullopt;
    if (!pause) {
        // Without an '@' no number was read, so error may still be empty; the colon is added only
        // when there is a reason to follow it.
        error = Quoted(text) + " is not BYTES@MS" + (error.empty() ? "" : ": " + error);
        return std::nullopt;
    }
    return StreamPieces{static_cast<int32_t>(*bytes), static_cast<int32_t>(*pause)};
}

std::string StreamPiecesText(const StreamPieces& pieces) {
    return std::to_string(pieces.max_bytes) + "@" + std::to_string(pieces.pause_ms);
}

std::optional<NackExtra> ParseNackExtra(std::string_view text, std::string& error) {
    // "seq" gives the default-constructed NackExtra, so that struct's default has to stay the kind
    // that NackExtraText writes as "seq".
    if (text == kSequence) {
        return NackExtra{};
    }
    if (text == kNone) {
        return NackExtra{NackExtra::Kind::kNone, 0};
    }
    const std::optional<int64_t> value = ParseNumberIn(text, 0, kMaxByte, error);
    if (!value) {
        // This replaces the message from ParseNumberIn, which knows only of the number and not of
        // the two words also accepted.
        error = Quoted(text) + " is not seq, none or a byte 0 to 255";
        return std::nullopt;
    }
    return NackExtra{NackExtra::Kind::kValue, static_cast<uint8_t>(*value)};
}

std::string NackExtraText(const NackExtra& extra) {
    switch (extra.kind) {
        case NackExtra::Kind::kSequence:
            return std::string(kSequence);
        case NackExtra::Kind::kNone:
            return std::string(kNone);
        case NackExtra::Kind::kValue:
            return std::to_string(extra.value);
    }
    // Reached only if kind matches none of the cases; the function still has to return a text its
    // reader accepts.
    return std::string(kSequence);
}

// An empty path is a valid result, written "none", while nullopt means failure. "2@150,3,0@40"
// gives the steps (2, 150), (3, 0) and (0, 40), in that order.
std::optional<std::vector<StateStep>> ParseStatePath(std::string_view text, std::string& error) {
    std::vector<StateStep> path;
    if (text == kNone) {
        return path;
    }
    for (bool more = true; more;) {
        // SplitAt sets more, so the loop goes round once for each comma and once for the last
        // step. A trailing comma therefore leaves an empty step, which goes through ParseStep like
        // the others.
        const auto [step_text, rest] = SplitAt(text, ',', more);
        const std::optional<StateStep> step = ParseStep(step_text, error);
        if (!step) {
            error = Quoted(step_text) + " is not a step STATE[@MS] with STATE 0 to 3: " + error;
            return std::nullopt;
        }
        path.push_back(*step);
        text = rest;
    }
    return path;
}

std::string StatePathText(const std::vector<StateStep>& path) {
    std::string text;
    for (const StateStep& step : path) {
        text += (text.empty() ? "" : ",") + std::to_string(static_cast<int32_t>(step.state));
        // The flashing step is written without a time because ParseStep refuses one there. The
        // other states carry theirs even when it is 0, as in "0@0".
        if (step.state != FwState::kFlashing) {
            text += "@" + std::to_string(step.ms);
        }
    }
    return text.empty() ? std::string(kNone) : text;
}

std::optional<FlashProgress> ParseFlashProgress(std::string_view text, std::string& error) {
    for (const auto& [name, progress] : kFlashProgress) {
        if (text == name) {
            return progress;
        }
    }
    error = Quoted(text) + " is not honest, zero, total or beyond";
    return std::nullopt;
}

std::string_view FlashProgressName(FlashProgress progress) {
    for (const auto& [name, value] : kFlashProgress) {
        if (value == progress) {
            return name;
        }
    }
    return kFlashProgress[0].first;
}

std::optional<uint32_t> ParseUptime(std::string_view text, std::string& error) {
    // Each pair holds a part's highest value and its length in seconds, in the order the parts are
    // written.
    constexpr std::array<std::pair<int64_t, uint32_t>, 4> kParts = {
        {{kMaxDays, kSecondsPerDay}, {23, kSecondsPerHour}, {59, kSecondsPerMinute}, {59, 1}}};
    uint32_t seconds = 0;
    std::string_view rest = text;
    for (size_t i = 0; i < kParts.size(); ++i) {
        bool more = false;
        const auto [part, after] = SplitAt(rest, ':', more);
        // A colon must follow each part but the last. "1:2:3" fails at its third part, where the
        // colon is missing, and "1:2:3:4:5" at its fourth, where one is left over.
        const std::optional<int64_t> value =
            more == (i + 1 < kParts.size()) ? ParseNumberIn(part, 0, kParts[i].first, error) : std::nullopt;
        if (!value) {
            error =
                Quoted(text) + " is not D:H:M:S (days 0 to 255, hours 0 to 23, minutes and seconds 0 to 59)";
            return std::nullopt;
        }
        // "1:2:3:4" adds up to 86400 + 7200 + 180 + 4 = 93784. The largest input, 255:23:59:59,
        // gives 22118399, far below the limit of 32 bits.
        seconds += static_cast<uint32_t>(*value) * kParts[i].second;
        rest = after;
    }
    return seconds;
}

// Each remainder drops the larger units, which works because an hour divides a day and a minute
// divides an hour. For 93784 the hours are 7384 / 3600 = 2 and the minutes 184 / 60 = 3, giving
// "1:2:3:4". Days are not capped, so the text reads back through ParseUptime only up to 22118399
// seconds.
std::string UptimeText(uint32_t seconds) {
    return std::to_string(seconds / kSecondsPerDay) + ":" +
           std::to_string(seconds % kSecondsPerDay / kSecondsPerHour) + ":" +
           std::to_string(seconds % kSecondsPerHour / kSecondsPerMinute) + ":" +
           std::to_string(seconds % kSecondsPerMinute);
}

std::string VersionText(uint32_t version) {
    constexpr int kBitsPerPart = 8;
    constexpr uint32_t kPartMask = 0xFF;
    std::string text;
    for (int shift = 3 * kBitsPerPart; shift >= 0; shift -= kBitsPerPart) {
        text += std::to_string((version >> shift) & kPartMask) + (shift > 0 ? "." : "");
    }
    return text;
}

std::string ShellWord(std::string_view text) {
    // Marks that a shell takes literally inside an argument. A space, '$', '*', '~' or a quote is
    // not among them and makes the whole word quoted.
    constexpr std::string_view kSafeMarks = "%+,-./:=@_^";
    // Empty text counts as unsafe, so it comes out as '' instead of vanishing from the command
    // line.
    bool safe = !text.empty();
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        safe = safe && (alnum || kSafeMarks.find(c) != std::string_view::npos);
    }
    if (safe) {
        return std::string(text);
    }
    std::string word = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

}  // namespace sim
