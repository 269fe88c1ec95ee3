#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimOptions.h"

// The text forms of the options that set what the protocol leaves to a device: each reader
// gives nothing and sets error to a sentence naming what is wrong; each writer gives the text
// its reader takes back.
namespace sim {

// "BYTES@MS": pieces of up to BYTES (1 to 65535), MS (0 to 3600000) apart.
std::optional<StreamPieces> ParseStreamPieces(std::string_view text, std::string& error);
std::string StreamPiecesText(const StreamPieces& pieces);

// "seq" (the request's counter), "none", or a byte 0 to 255.
std::optional<NackExtra> ParseNackExtra(std::string_view text, std::string& error);
std::string NackExtraText(const NackExtra& extra);

// "none", or steps "STATE[@MS]" joined by commas: STATE 0 to 3; the flashing state (3) lasts the
// erase and flash times and takes no MS, the others last MS (default 0), e.g. "2@150,3,0@40".
std::optional<std::vector<StateStep>> ParseStatePath(std::string_view text, std::string& error);
std::string StatePathText(const std::vector<StateStep>& path);

// "honest", "zero", "total" or "beyond".
std::optional<FlashProgress> ParseFlashProgress(std::string_view text, std::string& error);
std::string_view FlashProgressName(FlashProgress progress);

// "D:H:M:S", days 0 to 255, hours 0 to 23, minutes and seconds 0 to 59; gives seconds.
std::optional<uint32_t> ParseUptime(std::string_view text, std::string& error);
std::string UptimeText(uint32_t seconds);

// A version "A.B.C.D", one byte per part, most significant first.
std::string VersionText(uint32_t version);

// text as one word a POSIX shell reads back unchanged: quoted where it holds anything but
// letters, digits and a few safe marks (or nothing at all).
std::string ShellWord(std::string_view text);

}  // namespace sim
