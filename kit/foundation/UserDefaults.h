#pragma once
// Settings storage: the standard defaults and named suites (the application-group store shared with
// extensions). Values stored by the app sit over a registered-defaults layer that is never written.
// Each store loads Library/Preferences/<name>.plist on first use and writes it, atomically, on
// synchronize(); a file there that is not a readable dictionary is moved aside (kit/foundation/SetAside.h)
// and the store starts empty. Absent and stored-zero differ: a stored NO, 0 or "" is present (objectForKey non-null).
// Thread-safe: the main thread writes while background work reads and saves.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class UserDefaults {
public:
    // One store per name for the life of the process; the standard one is named after the bundle identifier.
    static UserDefaults& standardUserDefaults();
    static std::shared_ptr<UserDefaults> initWithSuiteName(const std::string& suiteName);

    // Makes every store forget its contents and registrations, and re-read its file (found again under the
    // current home) on next use: what a fresh process would see. References stay valid.
    static void resetAll();

    // The stored value, else the registered one, else null.
    Value objectForKey(const std::string& key) const;
    // Strings as stored, numbers as their text; nullopt when absent or of another kind.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // Numbers and numeric strings convert; anything else, or absent, reads 0 / NO.
    int64_t integerForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<Value::Array> arrayForKey(const std::string& key) const;
    std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Value::Data> dataForKey(const std::string& key) const;

    // A null value removes the key.
    void setObject(const Value& value, const std::string& key);
    void setInteger(int64_t value, const std::string& key) { setObject(Value(value), key); }
    void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
    void setDouble(double value, const std::string& key) { setObject(Value(value), key); }
    void removeObjectForKey(const std::string& key) { setObject(Value(), key); }

    // Fallbacks for keys with no stored value; kept in memory only.
    void registerDefaults(const Value::Dictionary& defaults);

    // Stored and registered values merged, stored ones winning.
    Value::Dictionary dictionaryRepresentation() const;

    // Writes the stored values to the file. false when the write failed (the values stay in memory).
    bool synchronize();

    std::string name() const { return m_name; }
    // Library/Preferences/<name>.plist under the current home.
    std::string filePath() const;

    explicit UserDefaults(std::string name) : m_name(std::move(name)) {}

private:
    void loadLocked() const;
    void resetLocked();
    const Value* lookupLocked(const std::string& key) const;

    const std::string m_name;
    mutable std::mutex m_lock;
    std::mutex m_saveLock;
    mutable bool m_loaded = false;
    mutable Value::Dictionary m_values;
    Value::Dictionary m_registered;
};

}  // namespace kit
