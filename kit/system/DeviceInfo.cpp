#include "kit/system/DeviceInfo.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "kit/foundation/Paths.h"
#include "kit/foundation/Singletons.h"

namespace kit {

namespace {

bool looksLikeUuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

}  // namespace

DeviceInfo& DeviceInfo::current() {
    static DeviceInfo info;
    static const bool registered = (singletons::registerReset("kit::DeviceInfo", [] { info.reset(); }), true);
    (void)registered;
    return info;
}

void DeviceInfo::reset() {
    std::lock_guard lock(m_lock);
    m_model = "iPad";
    m_name = "iPad";
    m_systemVersion = "14.4";
    m_width = 1024;
    m_height = 768;
    m_scale = 2;
    m_identifier.reset();
}

std::string DeviceInfo::model() const {
    std::lock_guard lock(m_lock);
    return m_model;
}
std::string DeviceInfo::localizedModel() const { return model(); }
std::string DeviceInfo::name() const {
    std::lock_guard lock(m_lock);
    return m_name;
}
std::string DeviceInfo::systemName() const { return "iPadOS"; }
std::string DeviceInfo::systemVersion() const {
    std::lock_guard lock(m_lock);
    return m_systemVersion;
}

double DeviceInfo::systemVersionNumber() const {
    std::string v = systemVersion();
    // strtod stops at the second dot, which is the reading wanted ("10.3.1" is 10.3).
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    return end == v.c_str() ? 0.0 : d;
}

double DeviceInfo::screenWidth() const {
    std::lock_guard lock(m_lock);
    return m_width;
}
double DeviceInfo::screenHeight() const {
    std::lock_guard lock(m_lock);
    return m_height;
}
double DeviceInfo::screenScale() const {
    std::lock_guard lock(m_lock);
    return m_scale;
}

std::string DeviceInfo::identifierForVendor() const {
    std::lock_guard lock(m_lock);
    if (m_identifier) return *m_identifier;
    std::string path = paths::library() + "/device-identifier";
    if (auto bytes = paths::readFile(path)) {
        std::string stored(bytes->begin(), bytes->end());
        if (looksLikeUuid(stored)) return stored;
    }
    std::string fresh = makeUuid();
    // Kept even when the write fails: the identifier then lasts for this run only.
    paths::writeFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size()));
    return fresh;
}

void DeviceInfo::setModel(std::string model) {
    std::lock_guard lock(m_lock);
    m_model = std::move(model);
}
void DeviceInfo::setName(std::string name) {
    std::lock_guard lock(m_lock);
    m_name = std::move(name);
}
void DeviceInfo::setSystemVersion(std::string version) {
    std::lock_guard lock(m_lock);
    m_systemVersion = std::move(version);
}
void DeviceInfo::setScreenSize(double width, double height) {
    std::lock_guard lock(m_lock);
    m_width = width;
    m_height = height;
}
void DeviceInfo::setScreenScale(double scale) {
    std::lock_guard lock(m_lock);
    m_scale = scale;
}
void DeviceInfo::setIdentifierForVendor(std::optional<std::string> identifier) {
    std::lock_guard lock(m_lock);
    m_identifier = std::move(identifier);
}

std::string DeviceInfo::makeUuid() {
    std::random_device rd;
    uint8_t b[16];
    for (size_t i = 0; i < 16; i += 4) {
        uint32_t r = rd();
        for (size_t k = 0; k < 4; ++k) b[i + k] = uint8_t(r >> (8 * k));
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

}  // namespace kit
