#pragma once
// The application bundle: where resources (images, sounds, templates) live and the app's info values.
// Resources come from $CORVANA_RESOURCES, else the source tree's resources folder.
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class Bundle {
public:
    static constexpr const char* kBundleIdentifier = "com.brenmoor.corvanaipad";
    static constexpr const char* kDisplayName = "Corvana";

    static Bundle& mainBundle();

    // Read on every call, so tests may point it elsewhere at any time.
    std::string resourcePath() const;
    // Full path of "name.type" (or "name" when type is empty) in the resources, empty when no such file.
    // The name may carry a subfolder ("sounds/tweet").
    std::string pathForResource(const std::string& name, const std::string& type) const;

    // CFBundleIdentifier, CFBundleName, CFBundleDisplayName, CFBundleVersion, CFBundleShortVersionString.
    const Value& infoDictionary() const;
    // No localisations are shipped, so the localised dictionary is the plain one.
    const Value& localizedInfoDictionary() const { return infoDictionary(); }
    const Value& objectForInfoDictionaryKey(const std::string& key) const { return infoDictionary()[key]; }

    std::string bundleIdentifier() const { return kBundleIdentifier; }
    std::string displayName() const { return kDisplayName; }
    std::string version() const;       // the build version (CFBundleVersion)
    std::string shortVersion() const;  // CFBundleShortVersionString, the same here

private:
    Bundle() = default;
};

}  // namespace kit
