/*
 * Decides whether a release manifest may be used and reports that decision as a line of text and
 * as JSON. The decision runs in a fixed order: signatures are read and verified first, then the
 * signers are counted, then the manifest's own fields, its expiry and its serial are judged. The
 * result travels in a ReleaseTrust that both report functions read afterwards. A refusal is a
 * non-empty string, so callers look at the returned text before they use the struct.
 */
#include "cli/manifest/ReleaseTrust.h"

#include <QJsonArray>

#include <algorithm>
#include <filesystem>

#include "cli/minisign/MinisignSignature.h"

namespace {

constexpr size_t kDateChars = 10;  // "2026-12-01"

// The separator goes in only once something has been written, so one text comes out bare, two as
// "A, B", and an empty list as an empty string.
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ", ") + text;
    }
    return joined;
}

// Matches by key id alone, which proves nothing about the signature yet: the caller still has to
// verify it with the key found. The pointer leads into keys, so it holds only while that vector
// stays unchanged.
const MinisignKey* TrustedKeyOf(const MinisignSignature& signature, const std::vector<MinisignKey>& keys) {
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const MinisignKey& candidate) {
        return candidate.id == signature.keyId;
    });
    return key != keys.end() ? &*key : nullptr;
}

// Counts the distinct trusted keys whose signatures hold; the refusal of the first signature
// that cannot be read or names a trusted key without verifying.
std::string CountSigners(const Manifest& manifest, const TrustInputs& inputs,
                         std::vector<std::string>& signers, std::vector<std::string>& untrusted) {
    for (const std::string& file : inputs.signatureFiles) {
        MinisignSignature signature;
        if (std::string refusal = ReadMinisignSignatureFile(file, signature); !refusal.empty()) {
            std::error_code error;
            // Only the default signature path may be absent in the sense of "not signed". A file
            // named by --signature, or a default file that exists but cannot be read or parsed,
            // keeps its own refusal.
            const bool unsigned_manifest =
                !inputs.signatureFilesGiven && !std::filesystem::exists(file, error);
            return unsigned_manifest
                       ? manifest.path + " is not signed, but trusted keys are configured: no " + file
                       : refusal;
        }
        const MinisignKey* key = TrustedKeyOf(signature, inputs.trustedKeys);
        // A signature by an unknown key does not stop the run, since another file may hold one by
        // a trusted key. Its id is kept to explain a count that falls short.
        if (key == nullptr) {
            untrusted.push_back(MinisignKeyIdText(signature.keyId));
            continue;
        }
        // One failing signature by a trusted key refuses the manifest even when the other files
        // would reach the required number.
        if (std::string refusal = VerifyMinisignSignature(signature, *key, manifest.text); !refusal.empty()) {
            return file + ": " + refusal;
        }
        // Signers are counted by key and not by file: signatures by A, A and B make two signers,
        // so repeating a file cannot raise the count.
        if (std::find(signers.begin(), signers.end(), key->IdText()) == signers.end()) {
            signers.push_back(key->IdText());
        }
    }
    std::sort(signers.begin(), signers.end());
    return {};
}

// Names the first absent field in the order channel, serial, expires. hasSerial decides for the
// serial, so a serial of 0 that was given is not reported as missing.
std::string MissingReleaseField(const Manifest& manifest) {
    const char* field = manifest.channel.empty()   ? "$.channel"
                        : !manifest.hasSerial      ? "$.serial"
                        : manifest.expires.empty() ? "$.expires"
                                                   : nullptr;
    return field == nullptr ? std::string()
                            : manifest.path + ": " + field +
                                  ": missing; a signed manifest names its channel, serial and expires";
}

}  // namespace

std::string DecideReleaseTrust(const Manifest& manifest, const TrustInputs& inputs,
                               const ReleaseSerials* serials, ReleaseTrust& trust) {
    // Starting from a fresh struct drops what an earlier call left. The manifest's fields are
    // copied before anything is checked, so they are filled even for a refused or unsigned
    // manifest; signedRelease tells whether keys vouch for them.
    trust = ReleaseTrust{};
    trust.channel = manifest.channel;
    trust.serial = manifest.serial;
    trust.expires = manifest.expires;
    // Without keys the manifest passes unsigned, with signedRelease left false. Asking for a
    // check, by naming a signature file or requiring more than one signer, is refused here because
    // it could not be carried out.
    if (inputs.trustedKeys.empty()) {
        return inputs.signatureFilesGiven || inputs.signaturesRequired > 1
                   ? "--signature and --signatures-required need trusted keys to check with: none is "
                     "configured "
                     "(--trusted-keys, /etc/zel-fwupdate/trusted-keys.d/, "
                     "~/.config/zel-fwupdate/trusted-keys.d/)"
                   : std::string();
    }
    std::vector<std::string> untrusted;
    if (std::string refusal = CountSigners(manifest, inputs, trust.keyIds, untrusted); !refusal.empty()) {
        return refusal;
    }
    // With one signer and two required, the text gives "signed by 1 distinct trusted key(s)", the
    // signer's id and "2 required", followed by the ids that were not trusted, if there were some.
    if (static_cast<int32_t>(trust.keyIds.size()) < inputs.signaturesRequired) {
        std::string why = manifest.path + ": signed by " + std::to_string(trust.keyIds.size()) +
                          " distinct trusted key(s)" +
                          (trust.keyIds.empty() ? "" : " (" + Joined(trust.keyIds) + ")") + ", " +
                          std::to_string(inputs.signaturesRequired) + " required";
        return untrusted.empty() ? why : why + "; not trusted: key " + Joined(untrusted);
    }
    if (std::string refusal = MissingReleaseField(manifest); !refusal.empty()) {
        return refusal;
    }
    // The expiry second itself already counts as expired: with an expiry of 1000, a clock at 999
    // passes and one at 1000 is refused.
    if (manifest.expiresUnixS <= inputs.nowUnixS) {
        return manifest.path + ": release " + std::to_string(manifest.serial) + " of channel " +
               manifest.channel + " expired on " + manifest.expires + ": ask for a newer signed manifest";
    }
    // The lookup needs the signers found above, so it cannot move ahead of CountSigners. A null
    // result, from no store or no earlier release, skips the comparison.
    const AcceptedRelease* highest =
        serials != nullptr ? serials->Highest(manifest.channel, trust.keyIds) : nullptr;
    // Only a lower serial is older. After 42 was accepted, 41 is stopped here, while 42 can be
    // installed again and 43 passes.
    if (highest != nullptr && manifest.serial < highest->serial) {
        const std::string older = "release " + std::to_string(manifest.serial) + " of channel " +
                                  manifest.channel + " is older than release " +
                                  std::to_string(highest->serial) + " accepted on " +
                                  highest->accepted.substr(0, kDateChars);
        if (!inputs.allowOlderRelease) {
            return manifest.path + ": " + older + " (--allow-older-release installs it on purpose)";
        }
        // The option lifts only this comparison; signatures, fields and expiry have been enforced
        // by now. The text is kept so that both reports show the exception.
        trust.olderRelease = older;
    }
    // Set last, so that no refusal above can leave the struct claiming a signed release.
    trust.signedRelease = true;
    return {};
}

std::string ReleaseTrustLine(const std::string& manifest, const ReleaseTrust& trust) {
    // After an accepted decision, signedRelease is false only when no key was configured, which is
    // why the text can name that as the reason.
    if (!trust.signedRelease) {
        return "manifest " + manifest + " is not signed: no trusted key is configured";
    }
    std::string line = "manifest " + manifest + ": release " + std::to_string(trust.serial) + " of channel " +
                       trust.channel + ", signed by " + Joined(trust.keyIds) + ", expires " + trust.expires;
    if (!trust.olderRelease.empty()) {
        line += "; OLDER RELEASE on purpose (--allow-older-release): " + trust.olderRelease;
    }
    return line;
}

QJsonObject ReleaseTrustJson(const ReleaseTrust& trust) {
    QJsonObject object{{"signed", trust.signedRelease}};
    // Channel, serial and expires may be filled here too, but they are left out because no
    // signature was checked for them.
    if (!trust.signedRelease) {
        return object;
    }
    QJsonArray keys;
    for (const std::string& key : trust.keyIds) {
        keys.append(QString::fromStdString(key));
    }
    object.insert("keys", keys);
    object.insert("channel", QString::fromStdString(trust.channel));
    object.insert("serial", static_cast<double>(trust.serial));
    object.insert("expires", QString::fromStdString(trust.expires));
    // The member exists only for an older release, so readers can test for its presence.
    if (!trust.olderRelease.empty()) {
        object.insert("older_release", QString::fromStdString(trust.olderRelease));
    }
    return object;
}
