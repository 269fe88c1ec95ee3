/*
 * Finds output paths that would overwrite another file of the run or cannot be written. The list
 * builders pair each path with the wording a message uses for it; FindOutputClash and
 * FindUnwritableOutput take such lists and return the first problem as text, or an empty string.
 * The checks only query the file system: they open, create and change nothing, so their answer
 * holds for the moment of the call.
 */
#include "cli/records/OutputPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "update/FwImageInfo.h"

namespace {

// UpdateOutputs labels the report with this text and FindUnwritableOutput picks it out by the same
// text, so both must use the constant.
constexpr const char* kReportOption = "--report";

// Who a file is: its device and inode when it exists, else its resolved path. Nothing for
// an existing file that is no regular file.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path resolved;

    // An existing file never equals a missing one, and inodes are compared together with the
    // device because they are unique only within one file system.
    bool operator==(const FileIdentity& other) const {
        return exists == other.exists &&
               (exists ? device == other.device && inode == other.inode : resolved == other.resolved);
    }
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    // stat follows symbolic links, so a link and its target, or two hard links, count as one file.
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    std::error_code error;
    // Resolves links in the part of the path that exists and folds the rest, so "new/../run.log"
    // and "run.log" match before either is there. If that fails, the path is only tidied as text.
    identity.resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) {
        identity.resolved = std::filesystem::absolute(path, error).lexically_normal();
    }
    return identity;
}

std::string Named(const NamedPath& named) {
    return named.option + " \"" + named.path + "\"";
}

// A file of this name can be replaced: it is writable (or not there) and so is its folder,
// where the new content is written first.
std::string ReplaceRefusal(const std::string& path) {
    // A bare name such as "run.md" has no parent path; its folder is the current one.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        return "is no regular file";
    }
    // Evaluation stops at the first access that fails, so errno still belongs to it when the
    // reason is read. Creating a file in a folder takes both write and search permission.
    if ((exists && access(path.c_str(), W_OK) != 0) || access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}

}  // namespace

std::string FindOutputClash(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const std::optional<FileIdentity> output = IdentityOf(outputs[i].path);
        // An output such as /dev/null has no identity and is skipped, so several options may name
        // it.
        if (!output) {
            continue;
        }
        std::vector<const NamedPath*> others;
        for (const NamedPath& input : inputs) {
            others.push_back(&input);
        }
        // Only earlier outputs are added, so each pair is compared once and the message names the
        // later one first.
        for (size_t j = 0; j < i; ++j) {
            others.push_back(&outputs[j]);
        }
        for (const NamedPath* other : others) {
            if (IdentityOf(other->path) == output) {
                return Named(outputs[i]) + " is the same file as " + Named(*other) +
                       ": an output must not overwrite what the run reads or writes elsewhere";
            }
        }
    }
    return {};
}

std::string FindUnwritableOutput(const std::vector<NamedPath>& outputs) {
    for (const NamedPath& output : outputs) {
        struct stat info {};
        // A path that does not exist passes here; for the report, ReplaceRefusal still tests its
        // folder.
        if (stat(output.path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
            return Named(output) + " is a FIFO or socket, not a regular file";
        }
        if (output.option == kReportOption) {
            if (const std::string refusal = ReplaceRefusal(output.path); !refusal.empty()) {
                return kReportOption + std::string(": cannot write \"") + output.path + "\": " + refusal;
            }
        }
    }
    return {};
}

std::vector<NamedPath> UpdateInputs(const CliCommand& command) {
    std::vector<NamedPath> inputs;
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        const std::string& image = command.images[static_cast<size_t>(slot)];
        if (!image.empty()) {
            // The option is the slot's name in lower case: "ARM" gives "--arm". The cast to
            // unsigned char is needed because tolower is undefined for negative values.
            std::string option = "--" + std::string(GetSlotName(slot));
            for (char& c : option) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            inputs.push_back({option, image});
        }
    }
    if (!command.hostsFile.empty()) {
        inputs.push_back({"--hosts-file", command.hostsFile});
    }
    if (!command.manifestPath.empty()) {
        inputs.push_back({"--manifest", command.manifestPath});
    }
    return inputs;
}

std::vector<NamedPath> ManifestImageInputs(const std::vector<PlannedImage>& images) {
    std::vector<NamedPath> inputs;
    for (const PlannedImage& image : images) {
        // No option names these paths directly, so the label is a phrase that reads well before
        // the quoted path.
        inputs.push_back({"an image of --manifest", image.path});
    }
    return inputs;
}

std::vector<NamedPath> UpdateOutputs(const CliCommand& command) {
    std::vector<NamedPath> outputs;
    // This order decides the wording of a clash: if the log and the state file are the same,
    // "--state" is reported as the same file as "--log".
    for (const NamedPath& output :
         {NamedPath{"--log", command.logPath}, NamedPath{"--state", command.statePath},
          NamedPath{kReportOption, command.reportPath}, NamedPath{"--trace", command.tracePath}}) {
        if (!output.path.empty()) {
            outputs.push_back(output);
        }
    }
    return outputs;
}
