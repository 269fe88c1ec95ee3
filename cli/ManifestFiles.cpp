/*
 * Loads the image files a manifest names and holds each to the hash written there. The result is
 * all or nothing: the first refusal empties the list and is returned, and an empty string means
 * that every image was read.
 */
#include "cli/ManifestFiles.h"

namespace {

// The file check names the slot's option ("--arm: "); here the manifest and the JSON path
// say where the file was named.
std::string Located(const Manifest& manifest, const ManifestImage& image, const std::string& refusal) {
    const std::string option = SlotOption(image.slot) + ": ";
    // With the option "--arm", "--arm: not found" is cut to "not found"; a refusal without that
    // prefix is kept whole.
    const std::string what = refusal.rfind(option, 0) == 0 ? refusal.substr(option.size()) : refusal;
    return manifest.path + ": " + image.where + ".file: " + what;
}

}  // namespace

std::string ReadManifestFiles(const Manifest& manifest, std::vector<PlannedImage>& images) {
    images.clear();
    for (const ManifestImage& image : manifest.images) {
        CheckedImage checked;
        PlannedImage planned;
        std::string refusal = CheckImageFile(image.slot, image.path, checked);
        if (refusal.empty()) {
            refusal = ReadCheckedImage(checked, planned);
        }
        if (!refusal.empty()) {
            images.clear();
            return Located(manifest, image, refusal);
        }
        if (planned.sha256 != image.sha256) {
            images.clear();
            return manifest.path + ": " + image.where + ".sha256: " + image.path + " has SHA-256 " +
                   planned.sha256 + ", not " + image.sha256 + " as the manifest says: nothing was sent";
        }
        // Carried over from the manifest, as the file check is not given the device types.
        planned.deviceTypes = image.deviceTypes;
        images.push_back(std::move(planned));
    }
    return {};
}
