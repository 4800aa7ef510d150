/*
 * Finds resource files on disk and hands out the app's fixed info values. pathForResource joins
 * name and type onto the folder and checks the disk; the info dictionary is built once, on first
 * use, then shared.
 */
#include "kit/foundation/Bundle.h"

#include <cstdlib>
#include <filesystem>

namespace kit {

namespace build {
extern const char* const kSourceResources;  // written by the build: the checkout's resources folder
}

Bundle& Bundle::mainBundle() {
    static Bundle bundle;
    return bundle;
}

std::string Bundle::resourcePath() const {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("CORVANA_RESOURCES"); env && *env) return env;
    return build::kSourceResources;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty()) return {};
    std::string file = type.empty() ? name : name + "." + type;
    std::filesystem::path p = std::filesystem::path(resourcePath()) / file;
    // With an error code, a failed lookup comes back as no file instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return {};
    return p.string();
}

const Value& Bundle::infoDictionary() const {
    static const Value info = Value::Dictionary{
        {"CFBundleIdentifier", kBundleIdentifier},
        {"CFBundleName", kDisplayName},
        {"CFBundleDisplayName", kDisplayName},
        {"CFBundleVersion", CORVANA_VERSION},
        {"CFBundleShortVersionString", CORVANA_VERSION},
    };
    return info;
}

std::string Bundle::version() const { return CORVANA_VERSION; }
std::string Bundle::shortVersion() const { return CORVANA_VERSION; }

}  // namespace kit
