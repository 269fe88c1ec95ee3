#pragma once

#include <string>
#include <vector>

#include "cli/minisign/MinisignKey.h"

// The folders a host trusts release keys from without --trusted-keys: the system's
// (/etc/zel-fwupdate/trusted-keys.d/) and the user's ($XDG_CONFIG_HOME, else ~/.config,
// /zel-fwupdate/trusted-keys.d/).
std::vector<std::string> DefaultTrustedKeyPlaces();

// Reads the minisign public keys of each place: a file is one key, a folder holds its
// "*.pub" files. A missing place holds none unless must_exist (a place the operator named,
// which must then hold a key).
// Any file that is no key is refused, so a typo never leaves a run unchecked; one key in two
// files counts once, two keys with one id are refused. The refusal names the file.
std::string ReadTrustedKeys(const std::vector<std::string>& places, bool must_exist,
                            std::vector<MinisignKey>& keys);
