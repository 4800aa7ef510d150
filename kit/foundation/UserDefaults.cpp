#include "kit/foundation/UserDefaults.h"

#include <filesystem>

#include <cerrno>
#include <cstring>
#include <map>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/Singletons.h"

namespace kit {

namespace {

std::mutex g_registryLock;

std::map<std::string, std::shared_ptr<UserDefaults>>& suites() {
    static std::map<std::string, std::shared_ptr<UserDefaults>> s;
    return s;
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults standard(Bundle::kBundleIdentifier);
    static const bool registered = (singletons::registerReset("kit::UserDefaults", &UserDefaults::resetAll), true);
    (void)registered;
    return standard;
}

std::shared_ptr<UserDefaults> UserDefaults::initWithSuiteName(const std::string& suiteName) {
    if (suiteName.empty() || suiteName == Bundle::kBundleIdentifier) {
        // The standard store is not owned by the table; hand out a non-owning pointer to it.
        return std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>(), &standardUserDefaults());
    }
    singletons::registerReset("kit::UserDefaults", &UserDefaults::resetAll);
    std::lock_guard lock(g_registryLock);
    auto& slot = suites()[suiteName];
    if (!slot) slot = std::make_shared<UserDefaults>(suiteName);
    return slot;
}

void UserDefaults::resetAll() {
    {
        auto& standard = standardUserDefaults();
        std::lock_guard lock(standard.m_lock);
        standard.resetLocked();
    }
    std::lock_guard registry(g_registryLock);
    for (auto& [name, store] : suites()) {
        std::lock_guard lock(store->m_lock);
        store->resetLocked();
    }
}

void UserDefaults::resetLocked() {
    m_loaded = false;
    m_values.clear();
    m_registered.clear();
}

std::string UserDefaults::filePath() const { return paths::preferences() + "/" + m_name + ".plist"; }

void UserDefaults::loadLocked() const {
    if (m_loaded) return;
    m_loaded = true;
    const std::string path = filePath();
    if (auto v = PropertyList::readFile(path); v && v->isDictionary()) {
        m_values = v->dictionary();
        return;
    }
    // A missing file is a first launch. One that is there but cannot be read as settings is moved aside
    // before the store starts empty, so the next synchronize does not overwrite what may be recovered.
    // Anything but a file in its place (a folder) is left alone: saving then fails, and says so.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) setaside::moveAside(path, "settings file unreadable");
}

const Value* UserDefaults::lookupLocked(const std::string& key) const {
    loadLocked();
    if (auto it = m_values.find(key); it != m_values.end()) return &it->second;
    if (auto it = m_registered.find(key); it != m_registered.end()) return &it->second;
    return nullptr;
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    return v ? *v : Value();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    if (!v) return std::nullopt;
    if (v->isString()) return v->string();
    if (v->isNumber()) return v->toString();
    return std::nullopt;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    return v && (v->isNumber() || v->isString()) ? v->toInt() : 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    return v && (v->isNumber() || v->isString()) ? v->toBool() : false;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    return v && (v->isNumber() || v->isString()) ? v->toDouble() : 0.0;
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    if (!v || !v->isArray()) return std::nullopt;
    return v->array();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return v->dictionary();
}

std::optional<Value::Data> UserDefaults::dataForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const Value* v = lookupLocked(key);
    if (!v || !v->isData()) return std::nullopt;
    return v->data();
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    std::lock_guard lock(m_lock);
    loadLocked();
    if (value.isNull()) {
        m_values.erase(key);
    } else {
        m_values[key] = value;
    }
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::lock_guard lock(m_lock);
    for (const auto& [k, v] : defaults) m_registered[k] = v;
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(m_lock);
    loadLocked();
    Value::Dictionary merged = m_values;
    merged.insert(m_registered.begin(), m_registered.end());  // insert keeps stored values
    return merged;
}

bool UserDefaults::synchronize() {
    // Saves are serialised so an older snapshot can never land after a newer one; the values lock is
    // held only for the copy, so readers on other threads never wait for the disk.
    std::lock_guard save(m_saveLock);
    Value snapshot;
    {
        std::lock_guard lock(m_lock);
        loadLocked();
        snapshot = Value(m_values);
    }
    if (PropertyList::writeFile(filePath(), snapshot)) return true;
    log::warning("defaults", "cannot save " + filePath() + ": " + std::strerror(errno));
    return false;
}

}  // namespace kit
