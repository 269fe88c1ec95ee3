#pragma once

#include <QJsonObject>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/manifest/Manifest.h"
#include "cli/manifest/ReleaseSerials.h"
#include "cli/minisign/MinisignKey.h"

// What a run trusted of its manifest, for every record of the run.
struct ReleaseTrust {
    bool signedRelease = false;       // signed by enough trusted keys; false: no key configured
    std::vector<std::string> keyIds;  // the distinct trusted signers, sorted
    std::string channel;
    uint64_t serial = 0;
    std::string expires;
    std::string olderRelease;  // --allow-older-release took an older release: what it is older than
};

// What the trust decision weighs besides the manifest.
struct TrustInputs {
    std::vector<MinisignKey> trustedKeys;     // none: the manifest is not checked
    std::vector<std::string> signatureFiles;  // each read; none given: MANIFEST.minisig
    bool signatureFilesGiven = false;         // named by --signature (a missing one is refused)
    int32_t signaturesRequired = 1;           // distinct trusted keys
    bool allowOlderRelease = false;
    int64_t nowUnixS = 0;
};

// Decides whether the manifest may be used: without trusted keys it is used unsigned; with
// them it needs valid signatures by signaturesRequired distinct trusted keys (a signature by
// an untrusted key does not count, one that names a trusted key and does not verify refuses
// the manifest), its channel, serial and expires, an expiry still ahead and a serial not
// below the highest its signers' channel was accepted with (serials: nullptr when none is
// kept). The refusal names the manifest and the reason; empty when trust holds the release.
std::string DecideReleaseTrust(const Manifest& manifest, const TrustInputs& inputs,
                               const ReleaseSerials* serials, ReleaseTrust& trust);

// The run's first line about it: "manifest fleet.json: release 42 of channel studio, signed
// by 8FE0D07115E33691, expires 2026-12-31T00:00:00Z" or that it is not signed.
std::string ReleaseTrustLine(const std::string& manifest, const ReleaseTrust& trust);

// The same for JSON: {"signed":false}, or signed with "keys", "channel", "serial", "expires"
// and, for an older release taken on purpose, "older_release".
QJsonObject ReleaseTrustJson(const ReleaseTrust& trust);
