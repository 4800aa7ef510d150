#pragma once
// Secrets (token secrets, service passwords) by service and key, kept apart from the defaults and the
// database in Library/Keychain/keychain.plist under the home folder. The file is created with mode 0600
// and replaced atomically on every change. Thread-safe; nothing is cached, so a new home is seen at once.
#include <mutex>
#include <optional>
#include <string>

namespace kit {

class Keychain {
public:
    static Keychain& shared();

    // false when the file could not be written (the previous contents stay).
    bool setString(const std::string& service, const std::string& key, const std::string& value);
    std::optional<std::string> stringForKey(const std::string& service, const std::string& key) const;
    // true when nothing is stored under the key afterwards.
    bool removeItem(const std::string& service, const std::string& key);

    std::string filePath() const;

private:
    Keychain() = default;
    mutable std::mutex m_lock;
};

}  // namespace kit
