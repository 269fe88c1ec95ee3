#pragma once

#include <string>
#include <vector>

#include "cli/manifest/Manifest.h"
#include "cli/request/ImageFile.h"

// Checks every image file of the manifest as the slot options' files are checked (a readable,
// non-empty regular file within its slot's bound), reads it once and compares its SHA-256
// with the manifest's, all before any device is reached. images: one per manifest image, in
// its order. The refusal names the manifest, the image's JSON path and the problem; empty
// when every file is the one the manifest describes.
std::string ReadManifestFiles(const Manifest& manifest, std::vector<PlannedImage>& images);
