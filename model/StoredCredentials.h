#pragma once
// Writes a credential whose public half lives in the standard defaults and whose secret half lives
// in the keychain, as one step: both halves reach the disk, or neither changes.
#include <string>

namespace StoredCredentials {

struct Pair {
    std::string defaultsKey;    // the public half's key in the standard defaults
    std::string value;          // the public half (a token key, a user name)
    std::string service;        // the keychain service
    std::string secretKey;      // the secret's key under the service
    std::string secret;         // the secret half
    std::string staleDefaultsKey;  // a key to remove from the defaults with the write, when not empty
};

// The secret is written first, so a keychain that cannot be written leaves the old pair whole.
// When the defaults then cannot be saved, the keychain and the defaults in memory are put back as
// they were. True only when both writes reached the disk.
[[nodiscard]] bool store(const Pair& pair);

}  // namespace StoredCredentials
