#include "kit/system/Keychain.h"

#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"

namespace kit {

namespace {

Value load(const std::string& path) {
    auto v = PropertyList::readFile(path);
    return v && v->isDictionary() ? std::move(*v) : Value(Value::Dictionary{});
}

}  // namespace

Keychain& Keychain::shared() {
    static Keychain keychain;
    return keychain;
}

std::string Keychain::filePath() const {
    std::string dir = paths::library() + "/Keychain";
    paths::createDirectories(dir, 0700);
    return dir + "/keychain.plist";
}

bool Keychain::setString(const std::string& service, const std::string& key, const std::string& value) {
    std::lock_guard lock(m_lock);
    std::string path = filePath();
    Value all = load(path);
    all.mutableDictionary()[service].mutableDictionary()[key] = value;
    return PropertyList::writeFile(path, all, 0600);
}

std::optional<std::string> Keychain::stringForKey(const std::string& service, const std::string& key) const {
    std::lock_guard lock(m_lock);
    return load(filePath())[service][key].getString();
}

bool Keychain::removeItem(const std::string& service, const std::string& key) {
    std::lock_guard lock(m_lock);
    std::string path = filePath();
    Value all = load(path);
    auto& services = all.mutableDictionary();
    auto it = services.find(service);
    if (it == services.end() || !it->second.contains(key)) return true;
    it->second.mutableDictionary().erase(key);
    if (it->second.size() == 0) services.erase(it);
    return PropertyList::writeFile(path, all, 0600);
}

}  // namespace kit
