/*
 * Reads a manifest from disk and turns its JSON into a Manifest, or returns one text that says why
 * it is refused; an empty text means accepted. ReadManifest bounds and loads the file, then
 * ParseManifest checks in a fixed order: JSON syntax, duplicate keys, format, release fields, each
 * image, and last the clashes between images. The helpers share one Checker that keeps the first
 * refusal, so they may run on after a fault, and a caller tests Failed() before it judges what
 * they returned.
 */
#include "cli/manifest/Manifest.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "cli/manifest/JsonDuplicateKey.h"
#include "frontend/FwVersionText.h"
#include "tools/PrintableText.h"
#include "update/FwImageInfo.h"
#include "update/FwJob.h"

namespace {

constexpr size_t kSha256HexDigits = 64;
// The bounds are doubles because WholeNumber compares before it casts. This one is the largest
// uint32_t and the next the largest uint16_t, so a number that passes fits the field it is stored
// in.
constexpr double kMaxVersion = 4294967295.0;
constexpr double kMaxDeviceType = 65535.0;
constexpr double kMaxSerial = 9007199254740991.0;  // the largest whole number JSON readers keep exactly

// Each check sets the first refusal only: a manifest is refused for its first fault.
class Checker {
public:
    explicit Checker(const std::string& name) : name_(name) {}

    bool Failed() const { return !refusal_.empty(); }
    const std::string& Refusal() const { return refusal_; }
    // The manifest's own text in the refusal is escaped, as a device's text is.
    void Fail(const std::string& where, const std::string& what) {
        // Later calls change nothing, so helpers may report follow-up faults without hiding the
        // one that caused them.
        if (!Failed()) {
            refusal_ = PrintableText(name_ + ": " + where + ": " + what);
        }
    }

private:
    // A reference, not a copy: the name must outlive the checker.
    const std::string& name_;
    std::string refusal_;
};

// A whole number within 0..max, or nothing.
template <typename Number>
bool WholeNumber(const QJsonValue& value, double max, Number& number) {
    // A quoted number such as "1285" is a string in JSON and is refused here.
    if (!value.isDouble()) {
        return false;
    }
    const double d = value.toDouble();
    // The range is tested before the cast, because casting a double that the target type cannot
    // hold is undefined. With a maximum of 65535, 1285 and 1285.0 pass, while -1, 1.5 and 65536
    // are refused and leave number untouched.
    if (d < 0 || d > max || std::floor(d) != d) {
        return false;
    }
    number = static_cast<Number>(d);
    return true;
}

// "1.2.0.4" or the device's number 16908292.
bool ReadVersion(const QJsonValue& value, const std::string& where, Checker& checker, uint32_t& version) {
    // A string is tried as version text alone and does not fall back to WholeNumber. A missing
    // value is neither string nor number and so ends at the refusal below; version is then left as
    // it was.
    if (value.isString()) {
        if (const std::optional<uint32_t> parsed = ParseFwVersionText(value.toString().toStdString())) {
            version = *parsed;
            return true;
        }
    } else if (WholeNumber(value, kMaxVersion, version)) {
        return true;
    }
    checker.Fail(where,
                 "not a version: give it as the tool prints it (\"1.2.0.4\") or as the device's number "
                 "(16908292)");
    return false;
}

// The value as JSON writes it: 2, "1", true.
std::string JsonText(const QJsonValue& value) {
    // QJsonDocument takes an object or array at the top, so the value is wrapped in a list and the
    // brackets are cut off again: [2] gives 2, ["1"] gives "1" with its quotes.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2).toStdString();
}

// True for an empty text, so the caller has to check the length as well. The cast is needed
// because isxdigit is undefined for a negative char.
bool IsHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The match is exact, upper and lower case included. An unknown or empty name gives kNoSlot, which
// ReadImage must refuse before the slot is used to look up a name.
int32_t SlotOf(const std::string& name) {
    for (int32_t slot = 0; slot < kFwSlotCount; ++slot) {
        if (GetSlotName(slot) == name) {
            return slot;
        }
    }
    return FwJob::kNoSlot;
}

void ReadDeviceTypes(const QJsonValue& value, const std::string& where, Checker& checker,
                     ManifestImage& image) {
    // Absent and null leave deviceTypes empty, which Fits takes as every device type.
    if (value.isUndefined() || value.isNull()) {
        return;
    }
    if (!value.isArray()) {
        checker.Fail(where, "not a list of device type numbers (COMMON_INFO.device_type, e.g. [1285, 1286])");
        return;
    }
    const QJsonArray types = value.toArray();
    for (qsizetype i = 0; i < types.size(); ++i) {
        uint32_t type = 0;
        if (!WholeNumber(types.at(i), kMaxDeviceType, type)) {
            checker.Fail(where + "[" + std::to_string(i) + "]", "not a device type number from 0 to 65535");
            return;
        }
        // A type repeated within one image is dropped: [1285, 1285] keeps a single 1285. Were both
        // kept, RefuseAmbiguity would find the type taken and report the image as clashing with
        // itself.
        if (std::find(image.deviceTypes.begin(), image.deviceTypes.end(), type) == image.deviceTypes.end()) {
            image.deviceTypes.push_back(static_cast<uint16_t>(type));
        }
    }
}

std::string RequiredText(const QJsonObject& object, const char* field, const std::string& where,
                         Checker& checker, const std::string& meaning) {
    // Returns a text even after a refusal, and an empty one when the value is missing or no
    // string, so callers check Failed() before they judge the result. null is present but no
    // string, and so reads as "not a text" and not as missing.
    const QJsonValue value = object.value(field);
    if (value.isUndefined()) {
        checker.Fail(where + "." + field, "missing (" + meaning + ")");
    } else if (!value.isString() || value.toString().isEmpty()) {
        checker.Fail(where + "." + field, "not a text (" + meaning + ")");
    }
    return value.toString().toStdString();
}

void ReadImage(const QJsonValue& value, const std::string& where, const std::string& folder, Checker& checker,
               ManifestImage& image) {
    image.where = where;
    if (!value.isObject()) {
        checker.Fail(where, "not an object with slot, file, sha256 and version");
        return;
    }
    const QJsonObject object = value.toObject();
    const std::string slot = RequiredText(object, "slot", where, checker, "BIOS, ARM, DSP or FPGA");
    image.slot = SlotOf(slot);
    // A missing slot also ends up as kNoSlot, but it has its own refusal by then.
    if (!checker.Failed() && image.slot == FwJob::kNoSlot) {
        checker.Fail(where + ".slot", "\"" + slot + "\" is no slot: BIOS, ARM, DSP or FPGA");
    }
    image.file =
        RequiredText(object, "file", where, checker, "the image file, relative to the manifest's folder");
    // The system would cut the name there and open another file than the one named.
    if (!checker.Failed() && image.file.find('\0') != std::string::npos) {
        checker.Fail(where + ".file", "the name holds a NUL character, which no file name can");
    }
    // Joined and tidied as text, without touching the disk or following links: folder "release"
    // and file "./arm/a.bin" give "release/arm/a.bin". image.file keeps the name as the manifest
    // wrote it.
    image.path = (std::filesystem::path(folder) / image.file).lexically_normal().string();
    // Stored in lower case, so the same hash written in capitals gives the same text.
    image.sha256 = Lower(RequiredText(object, "sha256", where, checker, "the file's SHA-256 in hexadecimal"));
    if (!checker.Failed() && (image.sha256.size() != kSha256HexDigits || !IsHex(image.sha256))) {
        checker.Fail(where + ".sha256", "not a SHA-256: 64 hexadecimal digits, as sha256sum prints them");
    }
    if (checker.Failed()) {
        return;
    }
    // contains tells a missing version from a null one; null goes on to ReadVersion and is refused
    // there as not a version.
    if (!object.contains("version")) {
        checker.Fail(where + ".version", "missing (the version the image installs, e.g. \"1.2.0.4\")");
        return;
    }
    ReadVersion(object.value("version"), where + ".version", checker, image.version);
    ReadDeviceTypes(object.value("device_types"), where + ".device_types", checker, image);
    const QJsonValue minimum = object.value("requires_at_least");
    if (!minimum.isUndefined() && !minimum.isNull()) {
        // requiresAtLeast means something only while hasMinimum is true; an absent or null minimum
        // leaves it false.
        image.hasMinimum = ReadVersion(minimum, where + ".requires_at_least", checker, image.requiresAtLeast);
    }
    // Only a device already past the image's version could take it, and that is a downgrade.
    if (!checker.Failed() && image.hasMinimum && image.requiresAtLeast > image.version) {
        checker.Fail(where + ".requires_at_least",
                     FwVersionText(image.requiresAtLeast) + " is above the image's own version " +
                         FwVersionText(image.version) +
                         ": only a device that already runs a newer one could take it");
    }
}

// A device must know which image of a slot is its own: one image for any type stands alone,
// and no type is named twice within a slot.
void RefuseAmbiguity(const std::vector<ManifestImage>& images, Checker& checker) {
    // The maps point into images, which must not grow or move while they are in use. Once this
    // passes, a slot has at most one image that fits a given device type.
    std::map<int32_t, const ManifestImage*> any_type;                      // by slot
    std::map<std::pair<int32_t, uint16_t>, const ManifestImage*> by_type;  // by slot and type
    std::map<int32_t, const ManifestImage*> first;                         // by slot
    for (const ManifestImage& image : images) {
        const std::string slot(GetSlotName(image.slot));
        // emplace keeps the entry already there, so for a second image of the slot earlier.first
        // still leads to the first one, which the refusal names.
        const auto earlier = first.emplace(image.slot, &image);
        if (!earlier.second) {
            if (const auto any = any_type.find(image.slot); any != any_type.end()) {
                checker.Fail(image.where, "a second " + slot + " image, but " + any->second->where +
                                              " has no device_types and so fits every device: name the "
                                              "types of each " +
                                              slot + " image");
                return;
            }
            if (image.deviceTypes.empty()) {
                checker.Fail(image.where + ".device_types",
                             "missing, so this " + slot + " image would fit every device, but " +
                                 earlier.first->second->where + " is a " + slot +
                                 " image too: name the types of each " + slot + " image");
                return;
            }
        }
        // Only the first image of a slot gets here without types, as a later one was refused
        // above.
        if (image.deviceTypes.empty()) {
            any_type.emplace(image.slot, &image);
        }
        for (size_t i = 0; i < image.deviceTypes.size(); ++i) {
            // With ARM images for [1285, 1286] and then [1286], the pair of ARM and 1286 is
            // already taken and the second image is refused. The slot is part of the key, so one
            // type may appear under several slots.
            const auto taken = by_type.emplace(std::make_pair(image.slot, image.deviceTypes[i]), &image);
            if (!taken.second) {
                checker.Fail(image.where + ".device_types",
                             "type " + std::to_string(image.deviceTypes[i]) + " takes two " + slot +
                                 " images (" + taken.first->second->where + " and " + image.where +
                                 "): a device of that type would not know which is its own");
                return;
            }
        }
    }
}

// channel, serial and expires: each read when present; the signature check requires them.
void ReadRelease(const QJsonObject& root, Checker& checker, Manifest& manifest) {
    const QJsonValue channel = root.value("channel");
    // Only an absent field is skipped here: unlike a null device_types, a null channel is refused.
    if (!channel.isUndefined()) {
        if (!channel.isString() || channel.toString().isEmpty()) {
            checker.Fail("$.channel", "not a text (the release's channel, e.g. \"studio\")");
        }
        manifest.channel = channel.toString().toStdString();
    }
    const QJsonValue serial = root.value("serial");
    if (!serial.isUndefined()) {
        // hasSerial tells a serial of 0, which is allowed, from a manifest without one.
        manifest.hasSerial = WholeNumber(serial, kMaxSerial, manifest.serial);
        if (!manifest.hasSerial) {
            checker.Fail("$.serial",
                         "not a whole number from 0 (the release's number, which each release raises)");
        }
    }
    const QJsonValue expires = root.value("expires");
    if (!expires.isUndefined()) {
        const QString text = expires.toString();
        const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
        // The Z is required because Qt reads a time without a zone as local time, and the same
        // manifest would then expire at different moments on different machines. An offset such as
        // +02:00 is refused too.
        if (!expires.isString() || !text.endsWith('Z') || !time.isValid()) {
            checker.Fail("$.expires", "not a UTC time such as \"2026-12-31T00:00:00Z\"");
        }
        manifest.expires = text.toStdString();
        manifest.expiresUnixS = time.toSecsSinceEpoch();
    }
}

}  // namespace

bool ManifestImage::Fits(uint16_t device_type) const {
    return deviceTypes.empty() ||
           std::find(deviceTypes.begin(), deviceTypes.end(), device_type) != deviceTypes.end();
}

std::string LineAndColumn(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    const size_t line_start = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;  // npos + 1 is 0
    const auto line =
        1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    // A column counts characters, as editors do: UTF-8 continuation bytes do not start one.
    const auto column = 1 + std::count_if(text.begin() + static_cast<std::ptrdiff_t>(line_start),
                                          text.begin() + static_cast<std::ptrdiff_t>(offset), [](char c) {
                                              return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                                          });
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string ParseManifest(const std::string& text, const std::string& name, const std::string& folder,
                          Manifest& manifest) {
    Checker checker(name);
    // Starts from an empty manifest, so a reused one carries nothing over. text and name must not
    // be fields of this same manifest, since the reset would clear them before they are read.
    manifest = Manifest{};
    manifest.path = name;
    manifest.text = text;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError) {
        checker.Fail("$", "not JSON: " + error.errorString().toStdString() + " at " +
                              LineAndColumn(text, static_cast<size_t>(std::max(error.offset, 0))));
        return checker.Refusal();
    }
    if (!document.isObject()) {
        checker.Fail("$", "not a JSON object with \"format\" and \"images\"");
        return checker.Refusal();
    }
    // JSON reading keeps the last of two equal keys: which one the writer meant is a guess.
    if (const JsonDuplicateKey duplicate = FindDuplicateKey(text); duplicate.Found()) {
        checker.Fail(duplicate.where, "the key \"" + duplicate.key +
                                          "\" is given twice in one object (byte " +
                                          std::to_string(duplicate.offset) + "): give it once");
        return checker.Refusal();
    }
    const QJsonObject root = document.object();
    uint32_t format = 0;
    // The format comes before the other fields, so a manifest of an unknown format is refused for
    // that and not for fields this reader does not expect.
    if (!root.contains("format")) {
        checker.Fail("$.format",
                     "missing (this program reads format " + std::to_string(kManifestFormat) + ")");
    } else if (!WholeNumber(root.value("format"), kMaxVersion, format) || format != kManifestFormat) {
        checker.Fail("$.format", "format " + JsonText(root.value("format")) +
                                     " is not known (this program reads format " +
                                     std::to_string(kManifestFormat) + ")");
    }
    if (!checker.Failed()) {
        ReadRelease(root, checker, manifest);
    }
    const QJsonValue images = root.value("images");
    if (!checker.Failed() && (!images.isArray() || images.toArray().isEmpty())) {
        checker.Fail("$.images", images.isUndefined() ? "missing (the list of images)"
                                                      : "not a list of at least one image");
    }
    for (qsizetype i = 0; !checker.Failed() && i < images.toArray().size(); ++i) {
        // The entry is filled in place through back(). That reference holds until the next
        // emplace_back, by which time ReadImage has returned.
        manifest.images.emplace_back();
        ReadImage(images.toArray().at(i), "$.images[" + std::to_string(i) + "]", folder, checker,
                  manifest.images.back());
    }
    // Needs the finished list: each image has a valid slot by now, and the vector no longer grows
    // under the pointers RefuseAmbiguity keeps.
    if (!checker.Failed()) {
        RefuseAmbiguity(manifest.images, checker);
    }
    if (checker.Failed()) {
        // A refused manifest carries no images; its path, text and the release fields read so far
        // remain.
        manifest.images.clear();
    }
    return checker.Refusal();
}

std::string ReadManifest(const std::string& path, Manifest& manifest) {
    // Escaped for the messages built here. The early returns below leave manifest as the caller
    // passed it, since the reset happens in ParseManifest.
    const std::string named = PrintableText(path);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return named + ": cannot read the manifest: " + std::strerror(errno);
    }
    // A FIFO or device node would be read without end.
    if (!S_ISREG(info.st_mode)) {
        return named + ": cannot read the manifest: not a regular file";
    }
    if (info.st_size > kMaxManifestBytes) {
        return named + ": the manifest holds " + std::to_string(info.st_size) +
               " bytes, more than a manifest may (" + std::to_string(kMaxManifestBytes) + ")";
    }
    std::ifstream file(path, std::ios::binary);
    // At most one byte past the bound: a file that grew since is refused without reading it all.
    std::string text(static_cast<size_t>(kMaxManifestBytes) + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets both eof and fail, which is the normal case and no
    // error. Fail without eof means the read failed or the file could not be opened, as the open
    // itself is not checked above.
    if (file.bad() || (!file && !file.eof())) {
        return named + ": cannot read the manifest: " + std::strerror(errno);
    }
    // Cuts the unused zero bytes, which would otherwise follow the JSON and make it invalid.
    text.resize(static_cast<size_t>(file.gcount()));
    // A file of exactly kMaxManifestBytes passes; one byte more fills the buffer and is refused.
    if (static_cast<int64_t>(text.size()) > kMaxManifestBytes) {
        return named + ": the manifest holds more than " + std::to_string(kMaxManifestBytes) +
               " bytes, more than a manifest may";
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Passes path and not named, because Checker escapes the name itself and a second pass could
    // alter it. A bare "manifest.json" has an empty parent, so its images are looked up from ".".
    return ParseManifest(text, path, folder.empty() ? "." : folder, manifest);
}
