#pragma once

#include <string>

#include "cli/manifest/Manifest.h"
#include "cli/manifest/ReleaseSerials.h"
#include "cli/manifest/ReleaseTrust.h"
#include "cli/request/CliCommand.h"

// Gathers what the command line and the host trust (--trusted-keys or the default folders,
// --signature, --signatures-required, --trust-state, --allow-older-release) and decides on
// the manifest with DecideReleaseTrust. With trusted keys, serials is opened (and locked) for
// AcceptRelease. The refusal names the file and the reason; empty when the manifest may be used.
std::string CheckManifestTrust(const CliCommand& command, const Manifest& manifest, ReleaseSerials& serials,
                               ReleaseTrust& trust);

// An update goes ahead with a signed release: its serial is remembered for its signers.
// The refusal when it could not be written; empty otherwise (and for an unsigned manifest).
std::string AcceptRelease(ReleaseSerials& serials, const ReleaseTrust& trust);
