/*
 * Collects the trust settings into a TrustInputs, leaves the verdict to DecideReleaseTrust, and
 * later records an accepted release. Both functions must be given the same ReleaseSerials:
 * CheckManifestTrust opens and locks it, and AcceptRelease writes through it while that lock is
 * still held.
 */
#include "cli/manifest/ManifestTrust.h"

#include <ctime>

#include "cli/minisign/TrustedKeys.h"
#include "cli/records/StateFile.h"

std::string CheckManifestTrust(const CliCommand& command, const Manifest& manifest, ReleaseSerials& serials,
                               ReleaseTrust& trust) {
    TrustInputs inputs;
    const bool named = !command.trustedKeys.empty();
    if (std::string refusal =
            ReadTrustedKeys(named ? std::vector<std::string>{command.trustedKeys} : DefaultTrustedKeyPlaces(),
                            named, inputs.trustedKeys);
        !refusal.empty()) {
        return "--trusted-keys: " + refusal;
    }
    // Without --signature the file beside the manifest is tried: "fleet.json" gives
    // "fleet.json.minisig". The flag keeps a named file apart from this default.
    inputs.signatureFilesGiven = !command.signatureFiles.empty();
    inputs.signatureFiles = inputs.signatureFilesGiven ? command.signatureFiles
                                                       : std::vector<std::string>{manifest.path + ".minisig"};
    inputs.signaturesRequired = command.signaturesRequired;
    inputs.allowOlderRelease = command.allowOlderRelease;
    inputs.nowUnixS = static_cast<int64_t>(std::time(nullptr));
    const ReleaseSerials* kept = nullptr;
    // Without trusted keys no state file or lock is touched, and kept stays null.
    if (!inputs.trustedKeys.empty()) {
        const std::string path =
            command.trustStatePath.empty() ? DefaultReleaseSerialsPath() : command.trustStatePath;
        if (path.empty()) {
            return "no home folder to keep the accepted releases in: give --trust-state FILE";
        }
        if (std::string refusal = serials.Open(path); !refusal.empty()) {
            return "--trust-state: " + refusal;
        }
        kept = &serials;
    }
    return DecideReleaseTrust(manifest, inputs, kept, trust);
}

std::string AcceptRelease(ReleaseSerials& serials, const ReleaseTrust& trust) {
    // Must come first: for an unsigned manifest serials may never have been opened.
    if (!trust.signedRelease) {
        return {};
    }
    if (std::string reason = serials.Accept(trust.channel, trust.keyIds, trust.serial, UtcTimeNow());
        !reason.empty()) {
        return "--trust-state: cannot write the accepted releases \"" + serials.Path() + "\": " + reason;
    }
    return {};
}
