/*
 * Resolves a resource name to a path and hands out one shared image per path. The cache is keyed
 * by the resolved path, not by the name, so "tag_fav" and "tag_fav.png" share an entry.
 */
#include "kit/graphics/ImageNamed.h"

#include <map>
#include <mutex>

#include "kit/foundation/Bundle.h"

namespace kit {

namespace {

std::mutex& cacheLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<Image>>& cache() {
    static std::map<std::string, std::shared_ptr<Image>> c;
    return c;
}

std::string resolve(const std::string& name) {
    std::string base = name, type = "png";
    // Splits at the last dot: "a.b.png" gives "a.b" and "png". A dot in first place does not
    // count, so the base is never empty.
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        base = name.substr(0, dot);
        type = name.substr(dot + 1);
    }
    const Bundle& bundle = Bundle::mainBundle();
    std::string path = bundle.pathForResource("images/" + base, type);
    if (path.empty()) path = bundle.pathForResource(base, type);
    return path;
}

}  // namespace

std::shared_ptr<Image> imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    const std::string path = resolve(name);
    if (path.empty()) return nullptr;
    std::lock_guard guard(cacheLock());
    auto& c = cache();
    if (auto it = c.find(path); it != c.end()) return it->second;
    auto image = Image::contentsOfFile(path);
    // A failed load is not cached, so the next call tries again.
    if (image) c.emplace(path, image);
    return image;
}

void clearImageNamedCache() {
    std::lock_guard guard(cacheLock());
    cache().clear();
}

}  // namespace kit
