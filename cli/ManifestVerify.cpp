/*
 * Collects every image whose version read back after an update differs from the expected one into
 * a single text, joined with "; ". No expectations, or only matches, leave it empty.
 */
#include "cli/ManifestVerify.h"

#include "frontend/FwVersionText.h"

std::string ExpectedVersionsRefusal(const DeviceReading& after,
                                    const std::vector<ExpectedVersion>& expected) {
    std::string refusal;
    for (const ExpectedVersion& version : expected) {
        const uint32_t read = after.VersionOf(version.image);
        if (read != version.version) {
            refusal += (refusal.empty() ? "" : "; ") + version.image + " reads " + FwVersionText(read) +
                       " after the update, expected " + FwVersionText(version.version);
        }
    }
    return refusal;
}
