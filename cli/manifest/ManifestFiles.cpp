#include "cli/manifest/ManifestFiles.h"

#include <map>

#include "tools/PrintableText.h"

namespace {

// The file check names the slot's option ("--arm: "); here the manifest and the JSON path
// say where the file was named. The manifest's text is escaped, as a device's text is.
std::string Located(const Manifest& manifest, const ManifestImage& image, const std::string& refusal) {
    const std::string option = SlotOption(image.slot) + ": ";
    const std::string what = refusal.rfind(option, 0) == 0 ? refusal.substr(option.size()) : refusal;
    return PrintableText(manifest.path + ": " + image.where + ".file: " + what);
}

bool SameFile(const CheckedImage& a, const CheckedImage& b) {
    return a.device == b.device && a.inode == b.inode && a.bytes == b.bytes &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

}  // namespace

std::string ReadManifestFiles(const Manifest& manifest, std::vector<PlannedImage>& images) {
    images.clear();
    // Two entries naming one file share one copy of its bytes.
    std::map<std::string, std::pair<CheckedImage, PlannedImage>> read;  // by path
    for (const ManifestImage& image : manifest.images) {
        CheckedImage checked;
        PlannedImage planned;
        std::string refusal = CheckImageFile(image.slot, image.path, checked);
        const auto earlier = read.find(image.path);
        if (refusal.empty() && earlier != read.end() && SameFile(earlier->second.first, checked)) {
            planned = earlier->second.second;
            planned.slot = image.slot;
        } else if (refusal.empty()) {
            refusal = ReadCheckedImage(checked, planned);
        }
        if (!refusal.empty()) {
            images.clear();
            return Located(manifest, image, refusal);
        }
        if (planned.sha256 != image.sha256) {
            images.clear();
            return PrintableText(manifest.path + ": " + image.where + ".sha256: " + image.path +
                                 " has SHA-256 " + planned.sha256 + ", not " + image.sha256 +
                                 " as the manifest says: nothing was sent");
        }
        read.insert_or_assign(image.path, std::make_pair(checked, planned));
        planned.deviceTypes = image.deviceTypes;
        images.push_back(std::move(planned));
    }
    return {};
}
