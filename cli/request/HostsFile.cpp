/*
 * Reads a hosts file chunk by chunk, joins the chunks into lines and gives each to a Reader, which
 * parses it with ReadHostAddress and appends the device to the caller's list. The first refusal
 * ends the reading and becomes the result. Devices appended before it stay in the list, so the
 * caller must look at the result first.
 */
#include "cli/request/HostsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli/request/HostAddress.h"

namespace {

constexpr char kComment = '#';
constexpr std::string_view kSpace = " \t\r\n\v\f";
constexpr size_t kChunkBytes = 65536;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Keeps references to the path, the default port and the device list, so it must not outlive them.
class Reader {
public:
    Reader(const std::string& path, const std::string& default_port, std::vector<DeviceAddress>& devices)
        : path_(path), defaultPort_(default_port), devices_(devices) {}

    // Takes one line (without its line break); false once it is refused.
    bool Line(std::string_view line) {
        // Counted before anything is skipped, so blank and comment lines count too and FILE:LINE
        // matches what an editor shows.
        ++lineNo_;
        // Editors on other systems begin a UTF-8 file with a byte-order mark.
        if (lineNo_ == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            line.remove_prefix(kByteOrderMark.size());
        }
        const size_t first = line.find_first_not_of(kSpace);
        if (first == std::string_view::npos || line[first] == kComment) {
            return true;
        }
        // The carriage return of a CRLF line break is trimmed here as well. A '#' later in the
        // line starts no comment: "host # note" is refused as a host.
        line = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
        DeviceAddress address;
        refusal_ = ReadHostAddress(line, defaultPort_, address);
        if (!refusal_.empty()) {
            refusal_ = Origin() + ": " + refusal_;
            return false;
        }
        address.origin = Origin();
        devices_.push_back(address);
        return true;
    }
    void TooLong(std::string_view start) {
        // Line is not called for an overlong line, so it is counted here.
        ++lineNo_;
        refusal_ = Origin() + ": a line longer than " + std::to_string(kMaxHostsLineBytes) +
                   " bytes is no HOST[:PORT]: " + EchoedText(start);
    }
    std::string Origin() const { return path_ + ":" + std::to_string(lineNo_); }
    std::string& Refusal() { return refusal_; }

private:
    const std::string& path_;
    const std::string& defaultPort_;
    std::vector<DeviceAddress>& devices_;
    int lineNo_ = 0;
    std::string refusal_;
};

}  // namespace

std::string ReadHostsFile(const std::string& path, const std::string& default_port,
                          std::vector<DeviceAddress>& devices) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return "cannot read \"" + path + "\": " + std::strerror(errno);
    }
    Reader reader(path, default_port, devices);
    std::string line;  // the line read so far, at most kMaxHostsLineBytes
    std::array<char, kChunkBytes> chunk{};
    bool going = true;
    while (going) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            reader.Refusal() = "cannot read \"" + path + "\": " + std::strerror(errno);
            break;
        }
        if (got == 0) {
            // The last line may lack its line break and is still taken; an empty buffer means
            // there is nothing left to take.
            going = line.empty() || reader.Line(line);
            break;
        }
        std::string_view rest(chunk.data(), static_cast<size_t>(got));
        while (going && !rest.empty()) {
            const size_t end = rest.find('\n');
            line.append(rest.substr(0, std::min(end, rest.size())));
            // A line of 1024 bytes passes and one of 1025 is refused, with surrounding spaces
            // counted. Testing this before the line break also catches a long line that ends
            // within the chunk.
            if (line.size() > kMaxHostsLineBytes) {
                reader.TooLong(line);
                going = false;
            } else if (end != std::string_view::npos) {
                going = reader.Line(line);
                line.clear();
            }
            // Steps over the line break too. Without one the chunk is used up, and the partial
            // line waits in line for the next read.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    }
    close(fd);
    return reader.Refusal();
}
